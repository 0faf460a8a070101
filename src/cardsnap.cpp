// cardsnap: copy the first 512 pages of a paged memory card into a file.
//
//     cardsnap <addr> <file>
//
// Each way of ending has a status of its own (status.h), for batch files
// to test.

#include "card_window.h"
#include "page_dump.h"
#include "platform.h"
#include "status.h"

// The identification that what(1) finds in the program.  Its text is the
// tool's own, as it has always stood, whatever the release's version.
[[gnu::used]] static const char sccs_id[] = "@(#)cardsnap\t1.1 9/1/88";

static const char usage[] =
    "usage: cardsnap <addr> <file>\n"
    "  <addr> is like 'dc'\n"
    "  <file> is filename\n";

static void print(console_stream stream, const char *text)
{
    unsigned length = 0;
    while (text[length])
        length++;
    console_write(stream, text, length);
}

static void print3(console_stream stream, const char *a, const char *b, const char *c)
{
    print(stream, a);
    print(stream, b);
    print(stream, c);
}

// "%u".
static void print_number(console_stream stream, unsigned n)
{
    char digits[10];
    unsigned at = sizeof digits;
    do
        digits[--at] = char('0' + n % 10);
    while (n /= 10);
    console_write(stream, digits + at, sizeof digits - at);
}

// Past the open, every end closes the file first; what was written stays.
// A whole dump is only whole once the close has worked.
[[noreturn]] static void close_and_exit(int file, int status)
{
    bool closed = file_close(file);
    bool whole = status == status_done || status == status_unsteady_pages;
    process_exit(whole && !closed ? status_close_failed : status);
}

static void print_unsteady(const unsteady_pages &unsteady)
{
    print(standard_error, "cardsnap: ");
    print_number(standard_error, unsteady.count);
    print(standard_error, " of ");
    print_number(standard_error, page_count);
    print(standard_error, " pages read differently each time, the first page ");
    print_number(standard_error, unsteady.first);
    print(standard_error, ".\n");
}

// Every page is in the file.  Once it is synced, the file is read back
// where it can be and compared with the card (check_pages): only then
// does 0 promise that the file holds the card's image.  A difference
// outranks the unsteady pages and is told alone; a failed sync is 255,
// with no check, after the unsteady pages' message.
[[noreturn]] static void end_whole_dump(int file, uint32_t window, const char *path,
                                        const unsteady_pages &unsteady)
{
    file_synced synced = file_sync(file, page_count * page_size);
    unsigned differs = page_count;
    if (synced == synced_to_read_back)
        differs = check_pages(file, window, unsteady);
    if (differs < page_count) {
        print(standard_output, "\n");
        print3(standard_error, "cardsnap: '", path, "' does not hold what the card shows, from page ");
        print_number(standard_error, differs);
        print(standard_error, ".\n");
        close_and_exit(file, status_check_failed);
    }
    int status = status_done;
    if (unsteady.count > 0) {
        print(standard_output, "\n");
        print_unsteady(unsteady);
        status = status_unsteady_pages;
    }
    close_and_exit(file, synced == sync_failed ? status_close_failed : status);
}

void cardsnap_main(int argc, char **argv)
{
    if (argc != 3) {
        print(standard_error, usage);
        process_exit(status_usage);
    }
    const char *addr = argv[1];
    const char *path = argv[2];

    // Opened before <addr> is read: the file is there whatever <addr> holds.
    int file;
    const char *refusal;
    file_opening opened = file_open_for_output(path, &file, &refusal);
    if (opened == file_cant_open) {
        print3(standard_error, "cardsnap: can't open '", path, "' for output.\n");
        process_exit(status_open_failed);
    }
    if (opened == file_refused) {
        print3(standard_error, "cardsnap: '", path, "' ");
        print(standard_error, refusal);
        print(standard_error, ".\n");
        process_exit(status_open_failed);
    }

    uint32_t window;
    if (!read_card_window(addr, &window)) {
        print3(standard_error, "cardsnap: bad address '", addr, "'.\n");
        close_and_exit(file, status_bad_address);
    }
    char printed[printed_window_length + 1];
    print_card_window(window, printed);

    // Nothing is stored before both the rule of every PC and the machine
    // itself have passed the place.
    const char *reason = card_place_refused(window);
    if (!reason)
        reason = memory_reach(window, card_span);
    if (reason) {
        print3(standard_error, "cardsnap: can't reach the card at ", printed, ": ");
        print(standard_error, reason);
        print(standard_error, ".\n");
        close_and_exit(file, status_card_unreachable);
    }

    print3(standard_output, "Dumping Card at ", printed, " to '");
    print(standard_output, path);
    print(standard_output, "'\n\n");

    unsteady_pages unsteady;
    dump_end end = dump_pages(file, window, &unsteady);
    if (end == dump_done)
        end_whole_dump(file, window, path, unsteady);
    print(standard_output, "\n");
    if (end == dump_interrupted) {
        print(standard_error, "cardsnap: interrupted.\n");
        close_and_exit(file, status_interrupted);
    }
    print3(standard_error, "cardsnap: can't write to '", path, "'.\n");
    close_and_exit(file, status_write_failed);
}
