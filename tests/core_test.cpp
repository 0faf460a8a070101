// Reading <addr>, the window's printed form, page selection and the page
// loop, against a platform that records each request.
#include <gtest/gtest.h>

#include "../src/card_window.h"
#include "../src/page_dump.h"
#include "recording_platform.h"

using Events = std::vector<std::string>;

static std::string printed(card_window window)
{
    char text[printed_window_length + 1];
    print_card_window(window, text);
    return text;
}

struct AddrCase {
    const char *text;
    const char *window;  // nullptr: no number in it
};

class ReadAddr : public testing::TestWithParam<AddrCase> {};

TEST_P(ReadAddr, GivesTheWindowOfTheLowByte)
{
    card_window window = {0x1234, 0x5678};
    bool read = read_card_window(GetParam().text, &window);
    if (!GetParam().window) {
        EXPECT_FALSE(read);
        return;
    }
    ASSERT_TRUE(read);
    EXPECT_EQ(printed(window), GetParam().window);
    EXPECT_EQ(window.offset, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadAddr, testing::Values(
    AddrCase{"dc", "DC00:0000"},
    AddrCase{"DC", "DC00:0000"},
    AddrCase{"0dc", "DC00:0000"},
    AddrCase{"1dc", "DC00:0000"},
    AddrCase{"d", "0D00:0000"},
    AddrCase{"-24", "DC00:0000"},
    AddrCase{"-1", "FF00:0000"},
    AddrCase{"-0", "0000:0000"},
    AddrCase{"+dc", "DC00:0000"},
    AddrCase{"0xdc", "0000:0000"},
    AddrCase{"dc00", "0000:0000"},
    AddrCase{"dcxyz", "DC00:0000"},
    AddrCase{"dc 12", "DC00:0000"},
    AddrCase{" \t\r\n\v\fdc", "DC00:0000"},
    // Past eight digits the value wraps instead of saturating at ffffffff.
    AddrCase{"123456789ab", "AB00:0000"},
    AddrCase{"fffffffff0c", "0C00:0000"},
    AddrCase{"", nullptr},
    AddrCase{" \t", nullptr},
    AddrCase{"+", nullptr},
    AddrCase{"-", nullptr},
    AddrCase{"+-dc", nullptr},
    AddrCase{"x", nullptr},
    AddrCase{"-g1", nullptr},
    AddrCase{"\v", nullptr}));

TEST(PrintedWindow, IsFourUppercaseDigitsAColonAndFour)
{
    EXPECT_EQ(printed({0xDC00, 0}), "DC00:0000");
    EXPECT_EQ(printed({0x0D00, 0}), "0D00:0000");
    EXPECT_EQ(printed({0xABCD, 0x00EF}), "ABCD:00EF");
}

// The window is 0x2000 bytes and page_high the 0x2003rd byte: FD is the
// last place whose registers stay below 0x100000.
TEST(BelowOneMegabyte, HoldsWhileTheLastRegisterDoes)
{
    struct {
        uint16_t segment;
        bool below;
    } cases[] = {{0x0000, true}, {0xDC00, true}, {0xFD00, true}, {0xFE00, false}, {0xFF00, false}};
    for (auto &c : cases)
        EXPECT_EQ(card_lies_below_1mib({c.segment, 0}), c.below) << printed({c.segment, 0});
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
        recorded.clear();
        select_page({0xDC00, 0}, c.page);
        EXPECT_EQ(recorded, c.stores) << "page " << c.page;
    }
}

// Two stores, a copy and a compare of the window, and the page written
// from the copy, with its count on the console: seven events a page.
enum { events_per_page = 7 };

static Events page_events(unsigned page, const char *count)
{
    char low[32], high[32];
    std::snprintf(low, sizeof low, "store:D2000=%02X", page & 0xFF);
    std::snprintf(high, sizeof high, "store:D2002=%02X", page >> 8);
    return {"out:\r", low, high, std::string("out:Page ") + count + " of 512.",
            "read:D0000+8192", "compare:D0000+8192", "write:7:page+8192"};
}

static Events page_at(unsigned page)
{
    auto first = recorded.begin() + page * events_per_page;
    return Events(first, first + events_per_page);
}

TEST(DumpPages, SelectsCountsAndWritesEachPageInTurn)
{
    recorded.clear();
    writes_before_failure = -1;
    unsteady_pages unsteady;
    ASSERT_EQ(dump_pages(7, {0xD000, 0}, &unsteady), dump_done);
    EXPECT_EQ(unsteady.count, 0u);
    ASSERT_EQ(recorded.size(), 512u * events_per_page);
    struct {
        unsigned page;
        const char *count;
    } shown[] = {{0, "  1"}, {8, "  9"}, {9, " 10"}, {99, "100"}, {255, "256"}, {511, "512"}};
    for (auto &s : shown)
        EXPECT_EQ(page_at(s.page), page_events(s.page, s.count)) << "page " << s.page;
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
        recorded.clear();
        wrong_reads = {{5, c.wrong}};
        unsteady_pages unsteady;
        EXPECT_EQ(dump_pages(7, {0xD000, 0}, &unsteady), dump_done);
        bool steady = std::string(c.written) == "page";
        EXPECT_EQ(unsteady.count, steady ? 0u : 1u) << c.wrong << " wrong";
        if (!steady) {
            EXPECT_EQ(unsteady.first, 5u);
        }
        Events page5 = page_events(5, "  6");
        page5.pop_back();
        for (unsigned pair = 1; pair < c.pairs; pair++)
            page5.insert(page5.end(), {"read:D0000+8192", "compare:D0000+8192"});
        page5.push_back(std::string("write:7:") + c.written + "+8192");
        ASSERT_EQ(recorded.size(), 512u * events_per_page + (c.pairs - 1) * 2) << c.wrong << " wrong";
        Events seen(recorded.begin() + 5 * events_per_page,
                    recorded.begin() + 6 * events_per_page + (c.pairs - 1) * 2);
        EXPECT_EQ(seen, page5) << c.wrong << " wrong";
        EXPECT_EQ(page_at(4), page_events(4, "  5"));
        EXPECT_EQ(Events(recorded.end() - events_per_page, recorded.end()), page_events(511, "512"));
    }
    wrong_reads.clear();
}

// The count and the lowest page, whatever order the pages come in.
TEST(DumpPages, CountsTheUnsteadyPagesAndKeepsTheLowest)
{
    struct {
        std::map<unsigned, int> wrong;
        unsigned count, first;
    } cases[] = {
        {{{300, -1}, {17, -1}}, 2, 17},
        {{{17, -1}, {300, 3}, {511, 7}}, 2, 17},
        {{{0, -1}}, 1, 0},
        {{{511, -1}}, 1, 511},
        {{}, 512, 0},
    };
    for (unsigned page = 0; page < 512; page++)
        cases[4].wrong[page] = -1;
    for (auto &c : cases) {
        recorded.clear();
        wrong_reads = c.wrong;
        unsteady_pages unsteady;
        EXPECT_EQ(dump_pages(7, {0xD000, 0}, &unsteady), dump_done);
        EXPECT_EQ(unsteady.count, c.count);
        EXPECT_EQ(unsteady.first, c.first);
    }
    wrong_reads.clear();
}

TEST(DumpPages, StopsAtThePageThatCantBeWritten)
{
    recorded.clear();
    writes_before_failure = 3;
    unsteady_pages unsteady;
    EXPECT_EQ(dump_pages(7, {0xD000, 0}, &unsteady), dump_write_failed);
    writes_before_failure = -1;
    ASSERT_EQ(recorded.size(), 4u * events_per_page);
    EXPECT_EQ(page_at(3), page_events(3, "  4"));
}

// Ctrl-C is looked at before each page: the pages before it are whole,
// and nothing of the next one is asked for.
TEST(DumpPages, StopsBeforeThePageAfterCtrlC)
{
    for (unsigned stop : {0u, 1u, 10u, 511u}) {
        recorded.clear();
        asks_before_interrupt = int(stop);
        unsteady_pages unsteady;
        EXPECT_EQ(dump_pages(7, {0xD000, 0}, &unsteady), dump_interrupted) << "page " << stop;
        asks_before_interrupt = -1;
        ASSERT_EQ(recorded.size(), stop * events_per_page) << "page " << stop;
        if (stop > 0) {
            char count[16];
            std::snprintf(count, sizeof count, "%3u", stop);
            EXPECT_EQ(page_at(stop - 1), page_events(stop - 1, count)) << "page " << stop;
        }
    }
}
