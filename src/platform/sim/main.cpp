// cardsnap-sim: the tool on a simulated PC with the card, for any Linux
// machine: its console and file as on Linux (../linux/files.cpp), the
// card's memory simulated (memory.cpp).

#include "../../platform.h"
#include "../linux/files.h"
#include "memory.h"

int main(int argc, char **argv)
{
    prepare_console();
    set_up_simulated_machine();
    cardsnap_main(argc, argv);
}
