// cardsnap on a Linux PC with the card: the tool, its console and file
// (files.cpp), the card's memory through /dev/mem (memory.cpp), and the
// process's end here.

#include <unistd.h>

#include "../../platform.h"
#include "files.h"

int main(int argc, char **argv)
{
    prepare_console();
    cardsnap_main(argc, argv);
}

void process_exit(int status)
{
    _exit(status);
}
