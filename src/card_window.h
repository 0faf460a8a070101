// The card as the tool sees it: a window of one page in the first
// megabyte, and two byte-wide page registers just past it.  The window
// is named by its physical address, from <addr> to the last page.
#ifndef CARDSNAP_CARD_WINDOW_H
#define CARDSNAP_CARD_WINDOW_H

#include <stdint.h>

enum {
    page_size = 8192,
    page_low = 0x2000,   // bits 0-7 of the page number
    page_high = 0x2002,  // bits 8-9 of the page number
    card_span = page_high + 1,
    printed_window_length = 9  // DC00:0000
};

// Reads <addr> as the address byte of the window: "dc" is the window at
// 0xDC000.  False when no number can be read from text.
bool read_card_window(const char *text, uint32_t *window);

// The window's printed form, as real mode names it, nine characters and
// a NUL: DC00:0000.  The window lies on a 4 KiB boundary, so its offset
// is always 0000.
void print_card_window(uint32_t window, char printed[printed_window_length + 1]);

// 0 when the window and both registers can be the card's on every PC:
// below 1 MiB and clear of the system BIOS at 0xF0000; otherwise the
// reason why not, for the user.
const char *card_place_refused(uint32_t window);

// Brings page (0 to 1023) into the window.
void select_page(uint32_t window, unsigned page);

#endif
