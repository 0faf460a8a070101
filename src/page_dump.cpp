#include "page_dump.h"

#include "card_window.h"
#include "platform.h"

static uint8_t page_buffer[page_size];

// "%3d": right-aligned in three places.
static void print_count(unsigned n, char *field)
{
    for (int i = 2; i >= 0; i--, n /= 10)
        field[i] = (n || i == 2) ? char('0' + n % 10) : ' ';
}

// A copy of the window and a second read compared with it, in pairs,
// until a pair agrees.  A steady page costs exactly two reads.  A page
// that never agrees leaves its last copy in the buffer: with one page
// buffer there is nothing to vote with.
static bool read_steady_page(uint32_t window)
{
    for (int reads = 0; reads < reads_per_page_max; reads += 2) {
        memory_read(window, page_buffer, page_size);
        if (memory_equal(window, page_buffer, page_size))
            return true;
    }
    return false;
}

static void mark_unsteady(unsteady_pages *unsteady, unsigned page)
{
    if (unsteady->count++ == 0)
        unsteady->first = page;
    unsteady->map[page / 8] |= uint8_t(1 << page % 8);
}

static bool is_unsteady(const unsteady_pages &unsteady, unsigned page)
{
    return unsteady.map[page / 8] >> page % 8 & 1;
}

dump_end dump_pages(int file, uint32_t window, unsteady_pages *unsteady)
{
    // "\rPage nnn of 512.", one console write a page: the line is shown
    // whole, and the console costs one call.
    char progress[] = "\rPage nnn of ttt.";
    enum { count_at = 6, total_at = 13 };
    print_count(page_count, progress + total_at);
    *unsteady = {};
    for (unsigned page = 0; page < page_count; page++) {
        if (interrupt_requested())
            return dump_interrupted;
        print_count(page + 1, progress + count_at);
        console_write(standard_output, progress, sizeof progress - 1);
        select_page(window, page);
        if (!read_steady_page(window))
            mark_unsteady(unsteady, page);
        if (!file_write(file, page_buffer, page_size))
            return dump_write_failed;
    }
    return dump_done;
}

// The third read of a steady page: the window against the page as the
// file gives it back, exact, with no check value to collide.  Every page
// is selected, as in the dump, so the card ends on page 511 whatever the
// file holds; an unsteady page's file bytes are its last read, which no
// read of the card need show again, so it is read back but not compared.
// Past the first page that differs, the pages are only selected: the
// answer is that page, and nothing later can change it.  A difference
// may lie in the file or in the card: this pass can't tell.
unsigned check_pages(int file, uint32_t window, const unsteady_pages &unsteady)
{
    unsigned differs = page_count;
    for (unsigned page = 0; page < page_count; page++) {
        select_page(window, page);
        if (differs < page_count)
            continue;
        bool held = file_read(file, page * page_size, page_buffer, page_size);
        if (held && !is_unsteady(unsteady, page))
            held = memory_equal(window, page_buffer, page_size);
        if (!held)
            differs = page;
    }
    return differs;
}
