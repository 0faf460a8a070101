// Ctrl-C, Ctrl-Break and critical errors (int 23h, int 24h) on MS-DOS.
#ifndef CARDSNAP_DOS_BREAKS_H
#define CARDSNAP_DOS_BREAKS_H

#include <stdint.h>

// Puts the program's own int 23h and int 24h handlers in place.  DOS
// puts the ones before them back from the PSP when the program ends.
void install_break_handlers();

// Set by the int 24h handler when it could only answer Ignore (DOS 2,
// or Fail not allowed): the call that DOS then says worked did not.
extern "C" volatile uint8_t critical_error_ignored;

#endif
