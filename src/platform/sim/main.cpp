// cardsnap-sim: the tool on a simulated PC with the card, for any Linux
// machine: its console and file as on Linux (../linux/files.cpp), the
// card's memory simulated (memory.cpp), and the process's end here.

#include <unistd.h>

#include "../../platform.h"
#include "../linux/files.h"
#include "memory.h"

int main(int argc, char **argv)
{
    prepare_console();
    set_up_simulated_machine(argc == 3 ? argv[2] : nullptr);
    cardsnap_main(argc, argv);
}

// A store log that lost a line is told last, whatever the tool's own
// status: a run whose stores can't all be seen is no run to trust.
void process_exit(int status)
{
    _exit(store_log_kept() ? status : 1);
}
