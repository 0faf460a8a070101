// The simulated real-mode machine with a card, and its settings.
//
//   CARDSNAP_SIM_AT    the card's address byte, two hex digits (dc)
//   CARDSNAP_SIM_CARD  a file that holds the card's memory (built in)
//   CARDSNAP_SIM_LOG   a file to which each byte store is appended
//   CARDSNAP_SIM_FLAKY pages whose window reads wrong: 17 on every read,
//                      17:3 on its first 3 reads, 17+2 on every read
//                      after its first 2 (17,300:3)
//
// The machine is a PC's first megabyte with a VGA: RAM up to 640 KiB,
// the VGA's memory up to 768 KiB and its BIOS ROM in the 32 KiB above,
// which the tool must not store into, and elsewhere memory that reads
// zero, with the card's window and its two registers at their place.
// The store log may not be the dump's file, and a write to it that fails
// is told when the run ends: the dump goes on as it would without a log.
// The card image is mapped, not read, and the tool's reads and compares
// of the window go to it as to a card; the built-in card makes a page's
// bytes when the page is read, one page at a time.

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../../card_window.h"
#include "../../platform.h"
#include "../linux/files.h"
#include "memory.h"

enum : uint32_t {
    machine_size = 0x100000,
    ram_end = 0xA0000,  // 640 KiB of conventional memory
    video_memory_end = 0xC0000,
    video_bios_end = 0xC8000,
    card_pages = 1024,
    card_size = card_pages * page_size
};

static uint8_t memory[machine_size];  // all of it, the RAM too
static uint32_t window;  // physical address
static uint8_t latched_low, latched_high;
static bool card_built_in;  // else the image:
static const uint8_t *card;  // the card's memory, card_bytes long
static size_t card_bytes;
static int log_fd = -1;
static const char *log_path;
static int log_error;  // of the first write that failed; none after it

static uint8_t erased[page_size];  // what the card shows past its image: 0xFF

// A flaky page's window shows its last byte with one bit flipped, a
// different bit on each read, so that no two of eight reads agree.  It
// may read true first, as a card that changes once it has been dumped.
enum : uint32_t { flaky_always = UINT32_MAX };
static uint32_t true_reads[card_pages];  // how many of a page's first reads are true
static uint32_t wrong_reads[card_pages];  // how many of the reads after those are wrong
static uint32_t reads_made[card_pages];
static uint8_t flipped_byte;
static bool flipping;  // for the read under way

[[noreturn]] static void bad_file(const char *what, const char *path)
{
    fprintf(stderr, "cardsnap-sim: can't %s '%s': %s.\n", what, path, strerror(errno));
    exit(1);
}

static bool is_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

static void set_place(const char *at)
{
    if (!at)
        at = "dc";
    if (!is_hex(at[0]) || !is_hex(at[1]) || at[2]) {
        fprintf(stderr, "cardsnap-sim: CARDSNAP_SIM_AT must be two hex digits, as dc, not '%s'.\n", at);
        exit(1);
    }
    window = uint32_t(strtoul(at, 0, 16)) << 12;
}

// Decimal digits for a number from min to max; false when there are
// none or the number is out of range.  *text is moved past the digits.
static bool read_decimal(const char **text, uint32_t min, uint32_t max, uint32_t *value)
{
    const char *c = *text;
    uint32_t n = 0;
    bool past = false;  // once past max, it stays past
    for (; *c >= '0' && *c <= '9'; c++) {
        uint32_t digit = uint32_t(*c - '0');
        past = past || digit > max || n > (max - digit) / 10;
        if (!past)
            n = n * 10 + digit;
    }
    if (c == *text || past || n < min)
        return false;
    *text = c;
    *value = n;
    return true;
}

// A page named twice would leave the simulated card's reads to whichever
// came last.
[[noreturn]] static void flaky_page_twice(uint32_t page)
{
    fprintf(stderr, "cardsnap-sim: CARDSNAP_SIM_FLAKY names page %u twice.\n", unsigned(page));
    exit(1);
}

// "17", "17:3", "17+2" and so on, split by single commas.
static bool read_flaky_pages(const char *text)
{
    bool named[card_pages] = {};
    for (;;) {
        uint32_t page, reads = flaky_always, first_true = 0;
        if (!read_decimal(&text, 0, card_pages - 1, &page))
            return false;
        // ":3" counts the wrong reads, "+2" the true ones before them.
        uint32_t *count = *text == ':' ? &reads : *text == '+' ? &first_true : nullptr;
        if (count && (++text, !read_decimal(&text, 1, flaky_always - 1, count)))
            return false;
        if (named[page])
            flaky_page_twice(page);
        named[page] = true;
        wrong_reads[page] = reads;
        true_reads[page] = first_true;
        if (*text != ',')
            return *text == '\0';
        text++;
    }
}

static void set_flaky_pages(const char *flaky)
{
    if (flaky && !read_flaky_pages(flaky)) {
        fprintf(stderr, "cardsnap-sim: CARDSNAP_SIM_FLAKY must be page numbers from 0 to 1023 "
                        "between commas, each alone or with a count of reads, as 17,300:3,0+2, "
                        "not '%s'.\n", flaky);
        exit(1);
    }
}

// Each page of the built-in card begins with its number, low byte first,
// and counts up from there, so that a page dumped out of order shows.
// It is made when it is read, into the one page that the window shows:
// a dump reads each page in one selection, so each is made once a pass,
// and the card costs no more memory than its window.
static uint8_t built_in_page[page_size];
static uint32_t built_in_made = card_pages;  // which page it holds: none yet

static const uint8_t *built_in_card_page(uint32_t page)
{
    if (page != built_in_made) {
        for (uint32_t i = 0; i < page_size; i++)
            built_in_page[i] = uint8_t(page + i);
        built_in_page[0] = uint8_t(page);
        built_in_page[1] = uint8_t(page >> 8);
        built_in_made = page;
    }
    return built_in_page;
}

// O_NONBLOCK, so that a FIFO is refused rather than waited on.
static void map_card_image(const char *path)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
        bad_file("read the card image", path);
    if (!S_ISREG(st.st_mode)) {
        fprintf(stderr, "cardsnap-sim: the card image '%s' is not a regular file.\n", path);
        exit(1);
    }
    card_bytes = st.st_size < off_t(card_size) ? size_t(st.st_size) : size_t(card_size);
    if (card_bytes > 0) {
        void *mapped = mmap(0, card_bytes, PROT_READ, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED)
            bad_file("map the card image", path);
        card = static_cast<const uint8_t *>(mapped);
    }
    close(fd);
}

[[noreturn]] static void bad_store_log(const char *path, const char *what_it_is)
{
    fprintf(stderr, "cardsnap-sim: the store log '%s' %s.\n", path, what_it_is);
    exit(1);
}

// O_NONBLOCK for the open alone, so that a FIFO with no reader is refused
// (ENXIO) rather than waited on; the log's writes then block as ever.
// Only a regular file or a FIFO keeps the lines for a reader, and the
// console's would mix with them.
static void open_store_log(const char *path)
{
    static const char not_kept[] = "is not a regular file or a FIFO with a reader";
    log_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
    if (log_fd < 0 && errno == ENXIO)
        bad_store_log(path, not_kept);
    struct stat st;
    int flags = log_fd < 0 ? -1 : fcntl(log_fd, F_GETFL);
    if (flags < 0 || fstat(log_fd, &st) != 0 || fcntl(log_fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        bad_file("open the store log", path);
    if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode))
        bad_store_log(path, not_kept);
    if (is_the_console(log_fd))
        bad_store_log(path, "is the console itself");
    log_path = path;
}

// By any name: the path as the shell's `>` would follow it.  A file that
// isn't there yet can't be the log, which is.
static void refuse_log_as_dump(const char *dump_path)
{
    struct stat log, dump;
    if (log_fd < 0 || !dump_path || stat(dump_path, &dump) != 0 || fstat(log_fd, &log) != 0)
        return;
    if (log.st_dev == dump.st_dev && log.st_ino == dump.st_ino)
        bad_store_log(log_path, "is the dump's own file");
}

static uint32_t selected_page()
{
    return uint32_t(latched_high & 3) << 8 | latched_low;
}

// The byte that a flaky page shows wrong.
static uint32_t window_last_byte()
{
    return window + page_size - 1;
}

// Where the bytes from address on come from, and how many of them in a
// row, up to limit: the card's page, a register, or the machine's memory.
static uint32_t source_run(uint32_t address, uint32_t limit, const uint8_t **bytes)
{
    static const uint8_t register_load = 0xFF;
    uint32_t page_low_at = window + page_low, page_high_at = window + page_high;
    uint32_t last = window_last_byte();
    if (flipping && address == last) {
        *bytes = &flipped_byte;
        return 1;
    }
    if (address >= window && address <= last) {
        uint32_t offset = address - window;
        uint32_t end = flipping ? last : last + 1;
        uint32_t run = (end < limit ? end : limit) - address;
        if (card_built_in) {
            *bytes = built_in_card_page(selected_page()) + offset;
            return run;
        }
        size_t at = selected_page() * page_size + offset;
        if (at < card_bytes) {
            *bytes = card + at;
            return run < card_bytes - at ? run : uint32_t(card_bytes - at);
        }
        *bytes = erased;
        return run;
    }
    if (address == page_low_at || address == page_high_at) {
        *bytes = &register_load;
        return 1;
    }
    *bytes = memory + address;
    uint32_t end = address < window ? window : address < page_high_at ? page_high_at : machine_size;
    return (end < limit ? end : limit) - address;
}

// A log that lost a line stops there, so that what it holds is the run's
// first stores, in order, with none left out.
static void log_store(uint32_t address, uint8_t value)
{
    if (log_error)
        return;
    char line[16];
    int length = snprintf(line, sizeof line, "%06X %02X\n", unsigned(address), unsigned(value));
    if (!write_whole(log_fd, line, size_t(length)))
        log_error = errno ? errno : EIO;
}

// A dump without the stores that made it would pass for a good one.
bool store_log_kept()
{
    if (!log_error)
        return true;
    fprintf(stderr, "cardsnap-sim: can't write to the store log '%s': %s.\n", log_path, strerror(log_error));
    return false;
}

// Refused as the Linux program refuses them, with the same words.  The
// three lie end to end from 0, so the span's first tenant is the one it
// starts in.
const char *memory_reach(uint32_t address, uint16_t)
{
    if (address < ram_end)
        return reason_system_ram;
    if (address < video_memory_end)
        return reason_video_memory;
    if (address < video_bios_end)
        return reason_rom;
    return 0;
}

// Both registers latch at once; the card's own memory takes no stores.
void memory_store_byte(uint32_t address, uint8_t value)
{
    if (log_fd >= 0)
        log_store(address, value);
    if (address == window + page_low)
        latched_low = value;
    else if (address == window + page_high)
        latched_high = value;
    else if (address < window || address >= window + page_size)
        memory[address] = value;
}

// Each read that takes in the window's last byte is one read of the
// page: a flaky one shows that byte wrong once its true reads are past,
// while it has wrong reads left.
static void begin_read(uint32_t address, uint32_t end)
{
    uint32_t last = window_last_byte(), page = selected_page();
    flipping = false;
    if (address > last || end <= last)
        return;
    uint32_t read = reads_made[page]++;
    if (read < true_reads[page] || read - true_reads[page] >= wrong_reads[page])
        return;
    const uint8_t *bytes;
    source_run(last, last + 1, &bytes);
    flipped_byte = uint8_t(*bytes ^ 1 << (read % 8));
    flipping = true;
}

void memory_read(uint32_t address, void *bytes, uint16_t length)
{
    uint32_t end = address + length;
    uint8_t *to = static_cast<uint8_t *>(bytes);
    for (begin_read(address, end); address < end;) {
        const uint8_t *from;
        uint32_t run = source_run(address, end, &from);
        memcpy(to, from, run);
        address += run;
        to += run;
    }
}

bool memory_equal(uint32_t address, const void *bytes, uint16_t length)
{
    uint32_t end = address + length;
    const uint8_t *with = static_cast<const uint8_t *>(bytes);
    bool equal = true;
    for (begin_read(address, end); address < end && equal;) {
        const uint8_t *from;
        uint32_t run = source_run(address, end, &from);
        equal = memcmp(from, with, run) == 0;
        address += run;
        with += run;
    }
    return equal;
}

void set_up_simulated_machine(const char *dump_path)
{
    memset(erased, 0xFF, sizeof erased);
    set_place(getenv("CARDSNAP_SIM_AT"));
    set_flaky_pages(getenv("CARDSNAP_SIM_FLAKY"));
    if (const char *path = getenv("CARDSNAP_SIM_CARD"))
        map_card_image(path);
    else
        card_built_in = true;
    if (const char *path = getenv("CARDSNAP_SIM_LOG"))
        open_store_log(path);
    refuse_log_as_dump(dump_path);
}
