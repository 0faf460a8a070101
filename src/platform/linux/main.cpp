// cardsnap on a Linux PC with the card: the tool, its console and file
// (files.cpp), the card's memory through /dev/mem (memory.cpp).

#include "../../platform.h"
#include "files.h"

int main(int argc, char **argv)
{
    prepare_console();
    cardsnap_main(argc, argv);
}
