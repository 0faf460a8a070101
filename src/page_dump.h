// The dump itself: pages 0 to 511 through the window into the file, with
// a page count kept up to date on one console line; then the check pass,
// which reads the file back and compares it with the card.
#ifndef CARDSNAP_PAGE_DUMP_H
#define CARDSNAP_PAGE_DUMP_H

#include <stdint.h>

enum {
    page_count = 512,
    // A page that has not read the same twice in this many reads of the
    // window is not going to: the card or the bus is at fault.
    reads_per_page_max = 8
};

// Why the dump ended.  It stops at a page that could not be written
// whole, or before the next page once Ctrl-C was asked for; the pages
// before it stay in the file.
enum dump_end { dump_done, dump_write_failed, dump_interrupted };

// The pages whose reads never agreed: how many, the lowest of them, and
// each one's bit in map (page k is bit k % 8 of byte k / 8).
struct unsteady_pages {
    unsigned count, first;
    uint8_t map[page_count / 8];
};

// window is the window's physical address, as card_window.h reads it.
dump_end dump_pages(int file, uint32_t window, unsteady_pages *unsteady);

// After the dump and its sync: each page selected again, read back from
// the file and compared with the window, but for the unsteady pages,
// which are read back and not compared; past the first page that
// differs, the pages are only selected.  Gives the first page whose file
// bytes are not what the card shows, or whose read failed; page_count
// when none.
unsigned check_pages(int file, uint32_t window, const unsteady_pages &unsteady);

#endif
