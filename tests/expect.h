// What a cardsnap program must show, written once for every C++ test:
// the console's bytes, the messages and the model of the simulated card.
// The end-to-end tests, the core's and the Linux memory calls' tests and
// the recording platform take them from here; none writes them again.
// The Python tests have the same in tests/expect.py, the shell tests in
// tests/expect.sh.  The reasons every platform gives for a place of the
// machine's own (reason_system_ram, reason_video_memory, reason_rom) are
// platform.h's, which the tests use as they are.
#ifndef CARDSNAP_TESTS_EXPECT_H
#define CARDSNAP_TESTS_EXPECT_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "../src/platform.h"

namespace expect {

inline constexpr std::size_t page = 8192, pages = 512, dump_size = page * pages;
inline constexpr unsigned reads_max = 8;  // reads of a page, in pairs, before it counts as unsteady

inline const std::string usage = "usage: cardsnap <addr> <file>\n  <addr> is like 'dc'\n  <file> is filename\n";
inline const std::string short_file = "kept as it was";  // which a refusal leaves as it was

// ---- The console ----

// The count on the console: "\rPage   1 of 512." up to the page given.
inline std::string counts(unsigned last, unsigned first = 1)
{
    std::string text;
    char count[32];
    for (unsigned n = first; n <= last; n++) {
        std::snprintf(count, sizeof count, "\rPage %3u of 512.", n);
        text += count;
    }
    return text;
}

// The banner, window as printed ("D000:0000"), and the empty line after it.
inline std::string banner(const std::string &window, const std::string &file)
{
    return "Dumping Card at " + window + " to '" + file + "'\n\n";
}

// The banner and the counts up to a page: a dump's standard output up to
// its end (a dump that stops adds a line end).
inline std::string progress(const std::string &window, const std::string &file, unsigned last = pages)
{
    return banner(window, file) + counts(last);
}

// ---- The messages on standard error ----

inline std::string cant_open(const std::string &file)
{
    return "cardsnap: can't open '" + file + "' for output.\n";
}

// A file that the platform refused, with its phrase.
inline std::string refused(const std::string &file, const std::string &phrase)
{
    return "cardsnap: '" + file + "' " + phrase + ".\n";
}

// What the Linux platform says of the files it refuses.
inline constexpr char is_the_console[] = "is the console itself";
inline constexpr char is_the_memory[] = "is the machine's memory";
inline constexpr char is_no_storage[] = "is not storage";
inline constexpr char is_in_use[] = "is in use";

inline std::string bad_address(const std::string &addr)
{
    return "cardsnap: bad address '" + addr + "'.\n";
}

// Status 96's message: reason without its full stop.
inline std::string unreachable(const std::string &window, const std::string &reason)
{
    return "cardsnap: can't reach the card at " + window + ": " + reason + ".\n";
}

inline std::string cant_write(const std::string &file)
{
    return "cardsnap: can't write to '" + file + "'.\n";
}

inline std::string interrupted() { return "cardsnap: interrupted.\n"; }

inline std::string unsteady(unsigned count, unsigned first)
{
    return "cardsnap: " + std::to_string(count) + " of 512 pages read differently each time, the first page " +
           std::to_string(first) + ".\n";
}

inline std::string not_held(const std::string &file, unsigned page)
{
    return "cardsnap: '" + file + "' does not hold what the card shows, from page " + std::to_string(page) +
           ".\n";
}

// The core's own reason, for a place that no PC can give the card.
inline constexpr char reason_1mib[] = "the card's window and registers must lie below 1 MiB";

// The Linux program's reasons, from its memory calls.
inline constexpr char reason_no_device[] = "there is no /dev/mem on this system";
inline constexpr char reason_no_driver[] = "this kernel has no /dev/mem driver; boot one built with CONFIG_DEVMEM";
inline constexpr char reason_strict[] = "the kernel's strict /dev/mem setting forbids it; boot with iomem=relaxed";
inline constexpr char reason_not_the_device[] = "/dev/mem is not the kernel's memory device (character device 1:1)";
inline constexpr char reason_too_many_files[] = "cardsnap has too many files open; raise the limit (ulimit -n)";
inline constexpr char reason_map_unreadable[] = "can't read /proc/iomem to rule out system RAM";
inline constexpr char reason_map_hidden[] =
    "the system's memory map is hidden (it needs CAP_SYS_ADMIN); run it as root";
inline constexpr char reason_user_namespace[] =
    "/dev/mem can't be opened from a user namespace; run cardsnap as root outside a user namespace";
inline constexpr char reason_unexplained[] =
    "the kernel refuses /dev/mem even to root here (a lockdown raised since boot, or a security module)";

// ---- The simulator's own messages, for its settings and its store log ----

inline std::string sim_bad_at(const std::string &at)
{
    return "cardsnap-sim: CARDSNAP_SIM_AT must be two hex digits, as dc, not '" + at + "'.\n";
}

inline std::string sim_bad_flaky(const std::string &flaky)
{
    return "cardsnap-sim: CARDSNAP_SIM_FLAKY must be page numbers from 0 to 1023 between commas, "
           "each alone or with a count of reads, as 17,300:3,0+2, not '" + flaky + "'.\n";
}

inline std::string sim_flaky_twice(unsigned page)
{
    return "cardsnap-sim: CARDSNAP_SIM_FLAKY names page " + std::to_string(page) + " twice.\n";
}

// A file of the simulator's own that it can't use, and the C library's
// text for the error ("No such file or directory").
inline std::string sim_cant(const std::string &what, const std::string &path, const std::string &error)
{
    return "cardsnap-sim: can't " + what + " '" + path + "': " + error + ".\n";
}

inline std::string sim_cant_read_image(const std::string &path, const std::string &error)
{
    return sim_cant("read the card image", path, error);
}

inline std::string sim_log_lost(const std::string &path, const std::string &error)
{
    return sim_cant("write to the store log", path, error);
}

inline std::string sim_image_not_regular(const std::string &path)
{
    return "cardsnap-sim: the card image '" + path + "' is not a regular file.\n";
}

// A store log refused, with the phrase that says why.
inline std::string sim_log_refused(const std::string &path, const std::string &phrase)
{
    return "cardsnap-sim: the store log '" + path + "' " + phrase + ".\n";
}

inline std::string sim_log_not_kept(const std::string &path)
{
    return sim_log_refused(path, "is not a regular file or a FIFO with a reader");
}

inline std::string sim_log_is_console(const std::string &path) { return sim_log_refused(path, is_the_console); }
inline std::string sim_log_is_dump(const std::string &path) { return sim_log_refused(path, "is the dump's own file"); }

// ---- The simulated card ----

// A page of the built-in card: its number, low byte first, then bytes
// counting up from the page's number, so that a page out of order shows.
inline std::string built_in_page(unsigned number)
{
    std::string bytes(page, '\0');
    for (std::size_t i = 0; i < page; i++)
        bytes[i] = char(number + i);
    bytes[0] = char(number);
    bytes[1] = char(number >> 8);
    return bytes;
}

// A page that reads wrong shows its last byte with bit (n - 1) % 8
// flipped at its n-th read, counted from 1, so that no two of eight
// wrong reads agree: the n-th read of a page whose true bytes are
// true_page, when that read is wrong.
inline std::string wrong_read(std::string true_page, unsigned read)
{
    true_page.back() = char(true_page.back() ^ 1 << (read - 1) % 8);
    return true_page;
}

// The file's image of a dump whose true pages are dump, where the pages
// unsteady never read the same twice: each of those holds its last copy,
// the seventh read.
inline std::string image_as_read(std::string dump, const std::vector<std::size_t> &unsteady)
{
    for (std::size_t k : unsteady)
        dump.replace(k * page, page, wrong_read(dump.substr(k * page, page), reads_max - 1));
    return dump;
}

}  // namespace expect

#endif
