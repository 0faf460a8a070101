// The card as the tool sees it: a window of one page in the first
// megabyte, and two byte-wide page registers just past it.
#ifndef CARDSNAP_CARD_WINDOW_H
#define CARDSNAP_CARD_WINDOW_H

#include <stdint.h>

struct card_window {
    uint16_t segment;  // the address byte times 256
    uint16_t offset;   // always 0
};

enum {
    page_size = 8192,
    page_low = 0x2000,   // bits 0-7 of the page number
    page_high = 0x2002,  // bits 8-9 of the page number
    card_span = page_high + 1,
    printed_window_length = 9  // DC00:0000
};

// Reads <addr> as the address byte of the window: "dc" is DC00:0000.
// False when no number can be read from text.
bool read_card_window(const char *text, card_window *window);

// The window's printed form, nine characters and a NUL.
void print_card_window(card_window window, char printed[printed_window_length + 1]);

// The window's physical address, the one place that segment:offset
// becomes one.
inline uint32_t card_window_address(card_window window)
{
    return uint32_t(window.segment) * 16 + window.offset;
}

// True when the window and both registers lie wholly below 1 MiB, where
// a card can be on every PC.  Past it, real mode wraps to the vector
// table or reaches the HMA, where DOS itself may be kept.
bool card_lies_below_1mib(card_window window);

// Brings page (0 to 1023) into the window.
void select_page(card_window window, unsigned page);

#endif
