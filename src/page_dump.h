// The dump itself: pages 0 to 511 through the window into the file, with
// a page count kept up to date on one console line.
#ifndef CARDSNAP_PAGE_DUMP_H
#define CARDSNAP_PAGE_DUMP_H

#include "card_window.h"

enum { page_count = 512 };

// False when a page could not be written whole; the dump stops there and
// the pages before it stay in the file.
bool dump_pages(int file, card_window window);

#endif
