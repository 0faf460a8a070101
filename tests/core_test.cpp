// Reading <addr>, the window's printed form, page selection and the page
// loop, against a platform that records each request.
#include <gtest/gtest.h>

#include "../src/card_window.h"
#include "../src/page_dump.h"
#include "../src/platform.h"
#include "expect.h"
#include "recording_platform.h"

using Events = std::vector<std::string>;

static std::string printed(uint32_t window)
{
    char text[printed_window_length + 1];
    print_card_window(window, text);
    return text;
}

struct AddrCase {
    const char *name;  // the case's name in the test's, for ctest -R
    const char *text;
    uint32_t window;
    bool read;  // false: no number in it
};

class ReadAddr : public testing::TestWithParam<AddrCase> {};

TEST_P(ReadAddr, GivesTheWindowOfTheLowByte)
{
    uint32_t window = 0x12345;
    bool read = read_card_window(GetParam().text, &window);
    ASSERT_EQ(read, GetParam().read);
    if (read) {
        EXPECT_EQ(window, GetParam().window);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadAddr, testing::Values(
    AddrCase{"Lower", "dc", 0xDC000, true},
    AddrCase{"Upper", "DC", 0xDC000, true},
    AddrCase{"LeadingZero", "0dc", 0xDC000, true},
    AddrCase{"ThirdDigit", "1dc", 0xDC000, true},
    AddrCase{"OneDigit", "d", 0x0D000, true},
    AddrCase{"Negative", "-24", 0xDC000, true},
    AddrCase{"MinusOne", "-1", 0xFF000, true},
    AddrCase{"MinusZero", "-0", 0x00000, true},
    AddrCase{"Plus", "+dc", 0xDC000, true},
    AddrCase{"HexPrefix", "0xdc", 0x00000, true},
    AddrCase{"SegmentWritten", "dc00", 0x00000, true},
    AddrCase{"TrailingLetters", "dcxyz", 0xDC000, true},
    AddrCase{"SecondWord", "dc 12", 0xDC000, true},
    AddrCase{"LeadingSpace", " \t\r\n\v\fdc", 0xDC000, true},
    // Past eight digits the value wraps instead of saturating at ffffffff.
    AddrCase{"ElevenDigits", "123456789ab", 0xAB000, true},
    AddrCase{"ElevenDigitsHigh", "fffffffff0c", 0x0C000, true},
    AddrCase{"Empty", "", 0, false},
    AddrCase{"SpaceOnly", " \t", 0, false},
    AddrCase{"PlusOnly", "+", 0, false},
    AddrCase{"MinusOnly", "-", 0, false},
    AddrCase{"TwoSigns", "+-dc", 0, false},
    AddrCase{"Letter", "x", 0, false},
    AddrCase{"MinusLetter", "-g1", 0, false},
    AddrCase{"VerticalTab", "\v", 0, false}),
    [](const testing::TestParamInfo<AddrCase> &info) { return std::string(info.param.name); });

TEST(PrintedWindow, IsTheSegmentInFourUppercaseDigitsAndOffsetZero)
{
    EXPECT_EQ(printed(0xDC000), "DC00:0000");
    EXPECT_EQ(printed(0x0D000), "0D00:0000");
    EXPECT_EQ(printed(0xAB000), "AB00:0000");
    EXPECT_EQ(printed(0x00000), "0000:0000");
    EXPECT_EQ(printed(0xFF000), "FF00:0000");
}

// The window is 0x2000 bytes and page_high the 0x2003rd byte: FD is the
// last place whose registers stay below 0x100000, and ED the last whose
// registers stay clear of the system BIOS at 0xF0000.  Past 1 MiB the
// reason is that rule's, even where the window starts on the BIOS.
TEST(CardPlace, IsRefusedPastOneMegabyteAndOverTheSystemBios)
{
    const char *past = expect::reason_1mib;
    const char *rom = reason_rom;
    struct {
        uint32_t window;
        const char *refused;
    } cases[] = {{0x00000, nullptr}, {0xDC000, nullptr}, {0xED000, nullptr}, {0xEE000, rom},
                 {0xEF000, rom},     {0xF0000, rom},     {0xFD000, rom},     {0xFE000, past},
                 {0xFF000, past}};
    for (auto &c : cases) {
        const char *refused = card_place_refused(c.window);
        EXPECT_EQ(refused ? std::string(refused) : "", c.refused ? c.refused : "") << printed(c.window);
    }
}

// What the run asks of the machine's memory: once, the card's whole span
// (window and both registers, 0x2003 bytes from the window's physical
// address), before anything is stored or read; not at all where no PC
// can have the card.
TEST(Run, AsksTheMachineForTheCardsWholeSpanFirst)
{
    struct {
        const char *addr, *refusal;
        Events reached;
        int status;
        std::string err;
    } cases[] = {
        {"dc", nullptr, {"reach:DC000+8195"}, 0, ""},
        {"0", nullptr, {"reach:00000+8195"}, 0, ""},
        {"ed", nullptr, {"reach:ED000+8195"}, 0, ""},
        {"dc", "no card here", {"reach:DC000+8195"}, 96, expect::unreachable("DC00:0000", "no card here")},
        {"fd", nullptr, {}, 96, expect::unreachable("FD00:0000", reason_rom)},
        {"fe", nullptr, {}, 96, expect::unreachable("FE00:0000", expect::reason_1mib)},
        {"-1", nullptr, {}, 96, expect::unreachable("FF00:0000", expect::reason_1mib)},
    };
    for (auto &c : cases) {
        start_recording();
        reach_refusal = c.refusal;
        int status = run_cardsnap({c.addr, "card.bin"});
        Events reached;
        std::string err;
        bool touched_before_reach = false;
        for (auto &event : recorded) {
            if (event.rfind("reach:", 0) == 0)
                reached.push_back(event);
            else if (event.rfind("err:", 0) == 0)
                err += event.substr(4);
            else if (reached.empty() && (event.rfind("store:", 0) == 0 || event.rfind("read:", 0) == 0 ||
                                         event.rfind("compare:", 0) == 0))
                touched_before_reach = true;
        }
        EXPECT_EQ(status, c.status) << c.addr;
        EXPECT_EQ(reached, c.reached) << c.addr;
        EXPECT_FALSE(touched_before_reach) << c.addr;
        EXPECT_EQ(err, c.err) << c.addr;
        EXPECT_EQ(Events(recorded.end() - 2, recorded.end()), (Events{"close:3", "exit:" + std::to_string(c.status)}))
            << c.addr;
        if (c.status != 0) {
            EXPECT_EQ(recorded.size(), c.reached.size() + 7) << c.addr << ": more than the message";
        }
    }
}

// The platform says why there is no file, and the core says it and ends
// the run: before <addr> is read ("zz" would give 97), before the machine
// is asked anything, with nothing to close.
TEST(Run, EndsAtTheOpenWithThePlatformsReason)
{
    // The kind decides, not the phrase: a platform's own "can't open"
    // refusal is printed as any refusal is.
    struct {
        file_opening answer;
        const char *refusal;
        std::string err;
    } cases[] = {
        {file_cant_open, nullptr, expect::cant_open("card.bin")},
        {file_refused, expect::is_the_console, expect::refused("card.bin", expect::is_the_console)},
        {file_refused, expect::is_the_memory, expect::refused("card.bin", expect::is_the_memory)},
        {file_refused, expect::is_no_storage, expect::refused("card.bin", expect::is_no_storage)},
        {file_refused, expect::is_in_use, expect::refused("card.bin", expect::is_in_use)},
        {file_refused, "can't open", expect::refused("card.bin", "can't open")},
    };
    for (auto &c : cases) {
        start_recording();
        open_answer = c.answer;
        open_refusal = c.refusal;
        int status = run_cardsnap({"zz", "card.bin"});
        std::string err;
        Events rest;
        for (auto &event : recorded)
            if (event.rfind("err:", 0) == 0)
                err += event.substr(4);
            else
                rest.push_back(event);
        EXPECT_EQ(status, 98) << c.err;
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(rest, Events{"exit:98"});
    }
}

TEST(SelectPage, StoresLowThenHighBits)
{
    struct {
        unsigned page;
        Events stores;
    } cases[] = {
        {0, {"store:DE000=00", "store:DE002=00"}},
        {255, {"store:DE000=FF", "store:DE002=00"}},
        {256, {"store:DE000=00", "store:DE002=01"}},
        {511, {"store:DE000=FF", "store:DE002=01"}},
        {1023, {"store:DE000=FF", "store:DE002=03"}},
    };
    for (auto &c : cases) {
        start_recording();
        select_page(0xDC000, c.page);
        EXPECT_EQ(recorded, c.stores) << "page " << c.page;
    }
}

// The count on the console in one write, two stores, a copy and a
// compare of the window, and the page written from the copy: six events
// a page.
enum { events_per_page = 6 };

static Events page_events(unsigned page)
{
    char low[32], high[32];
    std::snprintf(low, sizeof low, "store:D2000=%02X", page & 0xFF);
    std::snprintf(high, sizeof high, "store:D2002=%02X", page >> 8);
    return {"out:" + expect::counts(page + 1, page + 1), low, high,
            "read:D0000+8192", "compare:D0000+8192", "write:7:page+8192"};
}

static Events page_at(unsigned page)
{
    auto first = recorded.begin() + page * events_per_page;
    return Events(first, first + events_per_page);
}

TEST(DumpPages, SelectsCountsAndWritesEachPageInTurn)
{
    start_recording();
    unsteady_pages unsteady;
    ASSERT_EQ(dump_pages(7, 0xD0000, &unsteady), dump_done);
    EXPECT_EQ(unsteady.count, 0u);
    ASSERT_EQ(recorded.size(), 512u * events_per_page);
    for (unsigned page : {0u, 8u, 9u, 99u, 255u, 511u})
        EXPECT_EQ(page_at(page), page_events(page)) << "page " << page;
}

// Copies and compares go in pairs until a pair agrees, eight reads at
// most; a page that never agrees is written as its last copy read it.
TEST(DumpPages, ReadsAPageAgainUntilTwoReadsAgree)
{
    struct {
        int wrong;  // of page 5's first reads; -1: all
        unsigned pairs;
        const char *written;
    } cases[] = {
        {0, 1, "page"}, {1, 2, "page"}, {2, 2, "page"}, {3, 3, "page"},
        {6, 4, "page"}, {7, 4, "read 7"}, {-1, 4, "read 7"},
    };
    for (auto &c : cases) {
        start_recording();
        wrong_reads = {{5, c.wrong}};
        unsteady_pages unsteady;
        EXPECT_EQ(dump_pages(7, 0xD0000, &unsteady), dump_done);
        bool steady = std::string(c.written) == "page";
        EXPECT_EQ(unsteady.count, steady ? 0u : 1u) << c.wrong << " wrong";
        if (!steady) {
            EXPECT_EQ(unsteady.first, 5u);
        }
        Events page5 = page_events(5);
        page5.pop_back();
        for (unsigned pair = 1; pair < c.pairs; pair++)
            page5.insert(page5.end(), {"read:D0000+8192", "compare:D0000+8192"});
        page5.push_back(std::string("write:7:") + c.written + "+8192");
        ASSERT_EQ(recorded.size(), 512u * events_per_page + (c.pairs - 1) * 2) << c.wrong << " wrong";
        Events seen(recorded.begin() + 5 * events_per_page,
                    recorded.begin() + 6 * events_per_page + (c.pairs - 1) * 2);
        EXPECT_EQ(seen, page5) << c.wrong << " wrong";
        EXPECT_EQ(page_at(4), page_events(4));
        EXPECT_EQ(Events(recorded.end() - events_per_page, recorded.end()), page_events(511));
    }
}

// The count, the lowest page, whatever order the pages come in, and each
// one's bit for the check pass, which must not compare them.
TEST(DumpPages, CountsTheUnsteadyPagesAndKeepsTheLowest)
{
    struct {
        std::map<unsigned, int> wrong;
        unsigned count, first;
        std::set<unsigned> marked;
    } cases[] = {
        {{{300, -1}, {17, -1}}, 2, 17, {17, 300}},
        {{{17, -1}, {300, 3}, {511, 7}}, 2, 17, {17, 511}},
        {{{0, -1}, {7, -1}, {8, -1}}, 3, 0, {0, 7, 8}},
        {{{511, -1}}, 1, 511, {511}},
        {{}, 512, 0, {}},
    };
    for (unsigned page = 0; page < 512; page++) {
        cases[4].wrong[page] = -1;
        cases[4].marked.insert(page);
    }
    for (auto &c : cases) {
        start_recording();
        wrong_reads = c.wrong;
        unsteady_pages unsteady;
        EXPECT_EQ(dump_pages(7, 0xD0000, &unsteady), dump_done);
        EXPECT_EQ(unsteady.count, c.count);
        EXPECT_EQ(unsteady.first, c.first);
        std::set<unsigned> marked;
        for (unsigned page = 0; page < 512; page++)
            if (unsteady.map[page / 8] >> page % 8 & 1)
                marked.insert(page);
        EXPECT_EQ(marked, c.marked) << c.count << " unsteady, the first " << c.first;
    }
}

TEST(DumpPages, StopsAtThePageThatCantBeWritten)
{
    start_recording();
    writes_before_failure = 3;
    unsteady_pages unsteady;
    EXPECT_EQ(dump_pages(7, 0xD0000, &unsteady), dump_write_failed);
    ASSERT_EQ(recorded.size(), 4u * events_per_page);
    EXPECT_EQ(page_at(3), page_events(3));
}

// Ctrl-C is looked at before each page: the pages before it are whole,
// and nothing of the next one is asked for.
TEST(DumpPages, StopsBeforeThePageAfterCtrlC)
{
    for (unsigned stop : {0u, 1u, 10u, 511u}) {
        start_recording();
        asks_before_interrupt = int(stop);
        unsteady_pages unsteady;
        EXPECT_EQ(dump_pages(7, 0xD0000, &unsteady), dump_interrupted) << "page " << stop;
        ASSERT_EQ(recorded.size(), stop * events_per_page) << "page " << stop;
        if (stop > 0) {
            EXPECT_EQ(page_at(stop - 1), page_events(stop - 1)) << "page " << stop;
        }
    }
}

// The check pass of a page: selected again and read back from the file,
// then compared with the window unless the page is unsteady or its read
// failed; past the first page that differs, only selected.
enum check_of_page { selected_only, read_back_only, read_and_compared };
static Events check_events(unsigned page, check_of_page check)
{
    char low[32], high[32], read_back[48];
    std::snprintf(low, sizeof low, "store:D2000=%02X", page & 0xFF);
    std::snprintf(high, sizeof high, "store:D2002=%02X", page >> 8);
    std::snprintf(read_back, sizeof read_back, "readback:3:%u+8192", page * 8192);
    Events events{low, high};
    if (check != selected_only)
        events.push_back(read_back);
    if (check == read_and_compared)
        events.push_back("compare:D0000+8192");
    return events;
}

// After the last page, the sync of the whole dump; then, where the file
// can be read back, every page again in the dump's order, the card left
// on page 511 whatever the file holds.  The first page the file doesn't
// hold is named alone; unsteady pages are not compared.  The console
// gets a line end before a message, and nothing at all on a clean end.
TEST(Run, ReadsTheFileBackAfterTheSyncAndComparesItWithTheCard)
{
    const std::string unsteady17 = expect::unsteady(1, 17);
    auto differs = [](unsigned page) { return expect::not_held("card.bin", page); };
    struct {
        const char *name;
        std::map<unsigned, int> wrong;
        std::set<unsigned> changed;
        int read_fails;  // the page whose read back fails; -1: none
        file_synced synced;
        int status;
        std::string err;
    } cases[] = {
        {"a steady dump", {}, {}, -1, synced_to_read_back, 0, ""},
        {"page 0 stored changed", {}, {0}, -1, synced_to_read_back, 90, differs(0)},
        {"pages 10 and 300 stored changed", {}, {10, 300}, -1, synced_to_read_back, 90, differs(10)},
        {"page 511 stored changed", {}, {511}, -1, synced_to_read_back, 90, differs(511)},
        {"page 200 not read back", {}, {}, 200, synced_to_read_back, 90, differs(200)},
        {"a page that settled", {{5, 3}}, {}, -1, synced_to_read_back, 0, ""},
        {"unsteady page 17 stored changed", {{17, -1}}, {17}, -1, synced_to_read_back, 92, unsteady17},
        {"unsteady page 17 not read back", {{17, -1}}, {}, 17, synced_to_read_back, 90, differs(17)},
        {"unsteady page 17, page 300 stored changed", {{17, -1}}, {300}, -1, synced_to_read_back, 90,
         differs(300)},
        {"nothing to read back", {}, {10}, -1, synced, 0, ""},
        {"nothing to read back, unsteady page 17", {{17, -1}}, {10}, -1, synced, 92, unsteady17},
        {"a failed sync", {}, {10}, -1, sync_failed, 255, ""},
        {"a failed sync, unsteady page 17", {{17, -1}}, {10}, -1, sync_failed, 255, unsteady17},
    };
    for (auto &c : cases) {
        start_recording();
        wrong_reads = c.wrong;
        writes_changed = c.changed;
        read_fails_at = c.read_fails < 0 ? -1 : c.read_fails * 8192L;
        sync_answer = c.synced;
        EXPECT_EQ(run_cardsnap({"d0", "card.bin"}), c.status) << c.name;

        auto sync = std::find(recorded.begin(), recorded.end(), "sync:3+4194304");
        ASSERT_NE(sync, recorded.end()) << c.name;
        EXPECT_EQ(*(sync - 1), "write:3:" + std::string(c.wrong.count(511) ? "read 7" : "page") + "+8192")
            << c.name << ": the sync comes once the last page is written";
        Events pass;
        bool found = false;
        if (c.synced == synced_to_read_back)
            for (unsigned page = 0; page < 512; page++) {
                bool unsteady = c.wrong.count(page) && c.wrong.at(page) < 0;
                bool read_failed = int(page) == c.read_fails;
                check_of_page check = found ? selected_only
                                      : unsteady || read_failed ? read_back_only
                                                                : read_and_compared;
                Events events = check_events(page, check);
                pass.insert(pass.end(), events.begin(), events.end());
                found = found || read_failed || (!unsteady && c.changed.count(page));
            }
        Events after(sync + 1, recorded.end());
        ASSERT_GE(after.size(), pass.size() + 2) << c.name;
        EXPECT_EQ(Events(after.begin(), after.begin() + long(pass.size())), pass) << c.name;
        std::string out, err;
        for (auto event = after.begin() + long(pass.size()); event != after.end() - 2; ++event)
            if (event->rfind("out:", 0) == 0)
                out += event->substr(4);
            else if (event->rfind("err:", 0) == 0)
                err += event->substr(4);
            else
                ADD_FAILURE() << c.name << ": " << *event << " after the check pass";
        EXPECT_EQ(out, c.err.empty() ? "" : "\n") << c.name;
        EXPECT_EQ(err, c.err) << c.name;
        EXPECT_EQ(Events(after.end() - 2, after.end()), (Events{"close:3", "exit:" + std::to_string(c.status)}))
            << c.name;
    }
}

// A write that fails and Ctrl-C end the dump before it is whole: no sync
// of the dump, and nothing read back.
TEST(Run, ChecksNothingAfterADumpThatStopped)
{
    for (int stop : {95, 94}) {
        start_recording();
        if (stop == 95)
            writes_before_failure = 3;
        else
            asks_before_interrupt = 3;
        EXPECT_EQ(run_cardsnap({"d0", "card.bin"}), stop);
        for (auto &event : recorded)
            EXPECT_TRUE(event.rfind("sync:", 0) != 0 && event.rfind("readback:", 0) != 0) << stop << ": " << event;
    }
}
