#include "page_dump.h"

#include "platform.h"

// "%3d": right-aligned in three places.
static void print_count(unsigned n, char *field)
{
    for (int i = 2; i >= 0; i--, n /= 10)
        field[i] = (n || i == 2) ? char('0' + n % 10) : ' ';
}

dump_end dump_pages(int file, card_window window)
{
    char progress[] = "Page ... of ....";
    print_count(page_count, progress + 12);
    for (unsigned page = 0; page < page_count; page++) {
        if (interrupt_requested())
            return dump_interrupted;
        console_write(standard_output, "\r", 1);
        select_page(window, page);
        print_count(page + 1, progress + 5);
        console_write(standard_output, progress, sizeof progress - 1);
        if (!file_write_memory(file, window.segment, window.offset, page_size))
            return dump_write_failed;
    }
    return dump_done;
}
