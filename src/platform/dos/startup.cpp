// The .COM's start: DOS loads the image at offset 100h of one segment,
// after the program segment prefix (PSP), and jumps to its first byte
// with CS = DS = ES = SS and SP near the segment's top.  The processor
// check (cpu_check.S) and start_386 (startup.S) run first, then this.

#include "../../platform.h"
#include "breaks.h"

// PSP:80h holds the length of the command tail, PSP:81h the tail itself,
// as typed after the program's name, redirections removed, ending in CR.
extern "C" const unsigned char psp_command_tail[128];

enum { tail_max = 127, args_max = tail_max / 2 + 1 };

// The words are copied out of the PSP: its tail doubles as DOS's default
// disk transfer area.  Zeroed, so the last word ends in a NUL too.
static char words[tail_max + 1];
static char *argv[1 + args_max + 1];
static char program_name[] = "CARDSNAP";  // DOS 2 doesn't tell

static bool is_separator(char c)
{
    return c == ' ' || c == '\t';
}

extern "C" [[noreturn]] void start_program()
{
    unsigned length = psp_command_tail[0];
    const char *tail = reinterpret_cast<const char *>(psp_command_tail + 1);
    if (length > tail_max)
        length = tail_max;

    int argc = 0;
    argv[argc++] = program_name;
    for (unsigned i = 0; i < length && tail[i] != '\r'; i++) {
        if (is_separator(tail[i]))
            continue;
        if (i == 0 || is_separator(tail[i - 1]))
            argv[argc++] = &words[i];
        words[i] = tail[i];
    }
    // Before the file is opened, so that a critical error at its create
    // can't end the program as if it had done its work.
    install_break_handlers();
    cardsnap_main(argc, argv);
}
