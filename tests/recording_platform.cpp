/*
 * Plays the platform beneath cardsnap_main: calls are appended as text to recorded, and their
 * answers come from globals that a test sets beforehand. Behind the memory calls is a simulated
 * card, where register stores choose selected_page and reads or compares give that page's bytes,
 * spoiled as wrong_reads asks. file_write gathers the output file's contents, which file_read
 * gives back. State outlives a run, and start_recording resets the answers too, so it has to come
 * before a test sets them.
 */
#include "recording_platform.h"

#include <csetjmp>
#include <cstdio>

#include "../src/card_window.h"
#include "../src/platform.h"
#include "expect.h"

std::vector<std::string> recorded;
// By page, how many of its first reads come back wrong; a negative count spoils them all. With 2,
// reads 1 and 2 are wrong and read 3 is right.
std::map<unsigned, int> wrong_reads;
// Counts down on successful writes: with 2, two succeed and the rest fail. Negative means no write
// fails.
int writes_before_failure = -1;
int asks_before_interrupt = -1;
const char *reach_refusal = nullptr;
file_opening open_answer = file_opened;
const char *open_refusal = nullptr;
// Writes, numbered from 0, whose bytes reach the file inverted.
std::set<unsigned> writes_changed;
file_synced sync_answer = synced_to_read_back;
long read_fails_at = -1;

static std::string file_bytes;
static unsigned writes_made;
static unsigned selected_page;
static std::map<unsigned, unsigned> reads_of;  // by page, from its first selection
// Compared as an address only, never read through.
static const void *last_read_into;

void start_recording()
{
    recorded.clear();
    wrong_reads.clear();
    writes_before_failure = -1;
    asks_before_interrupt = -1;
    reach_refusal = nullptr;
    open_answer = file_opened;
    open_refusal = nullptr;
    writes_changed.clear();
    sync_answer = synced_to_read_back;
    read_fails_at = -1;
    file_bytes.clear();
    writes_made = 0;
    selected_page = 0;
    reads_of.clear();
    last_read_into = nullptr;
}

static std::string hex(unsigned value, int width)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", width, value);
    return text;
}

void console_write(console_stream stream, const char *bytes, unsigned length)
{
    recorded.push_back((stream == standard_output ? "out:" : "err:") + std::string(bytes, length));
}

file_opening file_open_for_output(const char *, int *file, const char **refusal)
{
    *refusal = open_refusal;
    if (open_answer == file_opened)
        *file = 3;
    return open_answer;
}

file_synced file_sync(int file, uint32_t length)
{
    recorded.push_back("sync:" + std::to_string(file) + "+" + std::to_string(length));
    return sync_answer;
}

bool file_read(int file, uint32_t offset, void *bytes, uint16_t length)
{
    recorded.push_back("readback:" + std::to_string(file) + ":" + std::to_string(offset) + "+" +
                       std::to_string(length));
    if (long(offset) == read_fails_at || offset + length > file_bytes.size())
        return false;
    file_bytes.copy(static_cast<char *>(bytes), length, offset);
    return true;
}

bool file_close(int file)
{
    recorded.push_back("close:" + std::to_string(file));
    return true;
}

// The core's ends come back here, so that one test can run it again and
// again.  The core holds nothing that a jump past it would leak.
static std::jmp_buf ended;
// Static, so the value set just before the longjmp is still there after it.
static int exit_status;

// Never returns; the jump is valid only while run_cardsnap is still on the stack.
void process_exit(int status)
{
    recorded.push_back("exit:" + std::to_string(status));
    exit_status = status;
    std::longjmp(ended, 1);
}

int run_cardsnap(std::vector<const char *> arguments)
{
    arguments.insert(arguments.begin(), "cardsnap");
    // Ends the array as argv ends, and is left out of the argument count below.
    arguments.push_back(nullptr);
    if (setjmp(ended) == 0)
        cardsnap_main(int(arguments.size() - 1), const_cast<char **>(arguments.data()));
    return exit_status;
}

bool interrupt_requested()
{
    // Zero stays zero, so after the first yes each later ask gets yes too.
    if (asks_before_interrupt == 0)
        return true;
    if (asks_before_interrupt > 0)
        asks_before_interrupt--;
    return false;
}

const char *memory_reach(uint32_t address, uint16_t length)
{
    recorded.push_back("reach:" + hex(address, 5) + "+" + std::to_string(length));
    return reach_refusal;
}

void memory_store_byte(uint32_t address, uint8_t value)
{
    recorded.push_back("store:" + hex(address, 5) + "=" + hex(value, 2));
    // The core stores only into the registers, at window + 0x2000 and
    // + 0x2002 of a window on a 4 KiB boundary: bit 1 tells them apart.
    if ((address & 2) == (page_low & 2))
        selected_page = (selected_page & ~0xFFu) | value;
    // Only two bits of the high register count, so pages run from 0 to 1023. Each store keeps the
    // other register's bits: 0x01 here and 0x2C in the low one select page 0x12C, in either order.
    if ((address & 2) == (page_high & 2))
        selected_page = (selected_page & 0xFFu) | (value & 3u) << 8;
}

// The page's true bytes, or those of its nth read (from 1) when that
// read is wrong: the simulated card's page, and its wrong reads.
static std::string window_bytes(unsigned read, uint16_t length)
{
    std::string bytes = expect::built_in_page(selected_page).substr(0, length);
    auto wrong = wrong_reads.find(selected_page);
    if (read > 0 && wrong != wrong_reads.end() && (wrong->second < 0 || read <= unsigned(wrong->second)))
        bytes = expect::wrong_read(bytes, read);
    return bytes;
}

void memory_read(uint32_t address, void *bytes, uint16_t length)
{
    recorded.push_back("read:" + hex(address, 5) + "+" + std::to_string(length));
    // Counting before the call makes the first read number 1; 0 asks for the true bytes.
    window_bytes(++reads_of[selected_page], length).copy(static_cast<char *>(bytes), length);
    last_read_into = bytes;
}

bool memory_equal(uint32_t address, const void *bytes, uint16_t length)
{
    recorded.push_back("compare:" + hex(address, 5) + "+" + std::to_string(length));
    std::string compared(static_cast<const char *>(bytes), length);
    // A compare counts as a read, so with a wrong_reads count of 1 the copy is spoiled and the
    // compare after it sees the true bytes.
    return window_bytes(++reads_of[selected_page], length) == compared;
}

// Names the bytes by rebuilding what the selected page gave on each read so far, so the page must
// still be selected. Bytes from a buffer other than the last one read into are "other", even if
// they match.
static std::string what_was_written(const void *bytes, uint16_t length)
{
    std::string written(static_cast<const char *>(bytes), length);
    if (bytes != last_read_into)
        return "other";
    if (written == window_bytes(0, length))
        return "page";
    for (unsigned read = 1; read <= reads_of[selected_page]; read++)
        if (written == window_bytes(read, length))
            return "read " + std::to_string(read);
    return "other";
}

bool file_write(int file, const void *bytes, uint16_t length)
{
    recorded.push_back("write:" + std::to_string(file) + ":" + what_was_written(bytes, length) +
                       "+" + std::to_string(length));
    // The failed write is already recorded, but adds nothing to the file and takes no number in
    // writes_changed.
    if (writes_before_failure == 0)
        return false;
    if (writes_before_failure > 0)
        writes_before_failure--;
    std::string stored(static_cast<const char *>(bytes), length);
    if (writes_changed.count(writes_made++))
        for (char &c : stored)
            c = char(~c);
    file_bytes += stored;
    return true;
}
