// The DOS program's decision on the card's place, against the answers
// that DOS and its drivers give and a first megabyte that holds a
// memory control block chain.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../src/platform/dos/ram_map.h"

static uint8_t memory[0x100000];

void memory_read(uint32_t address, void *bytes, uint16_t length)
{
    std::memcpy(bytes, memory + address, length);
}

struct Block {
    uint16_t mcb, owner, size;
    const char *name;
};

// Lays out blocks in the order given, the last one a 'Z'.
static void lay_out(const std::vector<Block> &chain)
{
    std::memset(memory, 0, sizeof memory);
    for (size_t i = 0; i < chain.size(); i++) {
        uint8_t *header = memory + uint32_t(chain[i].mcb) * 16;
        header[0] = i + 1 == chain.size() ? 'Z' : 'M';
        header[1] = uint8_t(chain[i].owner), header[2] = uint8_t(chain[i].owner >> 8);
        header[3] = uint8_t(chain[i].size), header[4] = uint8_t(chain[i].size >> 8);
        std::memcpy(header + 8, chain[i].name, std::strlen(chain[i].name));
    }
}

// What DOSBox shows with upper memory on: its gap over video memory and
// the ROMs up to CFFF, then one free block of upper memory to EFFF.
static const std::vector<Block> dosbox_umb = {
    {0x016F, 8, 0x0001, ""},
    {0x0171, 0, 0x0004, ""},
    {0x0176, 0x0040, 0x0010, ""},
    {0x0187, 0x0192, 0x0009, ""},
    {0x0191, 0x0192, 0x9E6D, "PROBE"},
    {0x9FFF, 8, 0x3000, "SC      "},
    {0xD000, 0, 0x1FFF, ""},
};

// Upper memory with a hole between two blocks, as EMM386 leaves one
// round a card it was told to keep out of: C800-CFFF held by a driver,
// D000-DFFF the hole, E000-EFFF free.
static const std::vector<Block> hole_for_card = {
    {0x0100, 0x0101, 0x9EFE, "COMMAND"},
    {0x9FFF, 8, 0x2800, "SC"},
    {0xC800, 0x0C80, 0x07FF, "MOUSE"},
    {0xD000, 8, 0x0FFF, "SC"},
    {0xE000, 0, 0x0FFF, ""},
};

static const char *const ram = "there is system RAM at that place; give the card's own address";
static const char *const upper = "there is upper memory at that place; give the card's own address";
static const char *const frame = "there is an EMS page frame at that place; give the card's own address";

struct Place {
    const char *name;
    uint16_t kib;
    const std::vector<Block> *chain;  // nullptr: not walked
    uint16_t page_frame;
    uint8_t address;       // the window at address * 0x1000
    const char *reason;    // nullptr: the dump goes ahead
};

class DosRam : public testing::TestWithParam<Place> {};

TEST_P(DosRam, RefusesRamThatDosOrADriverHolds)
{
    const Place &p = GetParam();
    uint16_t first_mcb = 0;
    if (p.chain) {
        lay_out(*p.chain);
        first_mcb = p.chain->front().mcb;
    }
    uint32_t first = uint32_t(p.address) << 12;
    const char *reason = dos_ram_at(first, first + 0x2002, {p.kib, first_mcb, p.page_frame});
    if (p.reason)
        EXPECT_STREQ(reason, p.reason);
    else
        EXPECT_EQ(reason, nullptr) << reason;
}

INSTANTIATE_TEST_SUITE_P(Cases, DosRam, testing::Values(
    Place{"ConventionalMemory", 640, nullptr, 0, 0x10, ram},
    Place{"WindowInRamsLastPage", 640, nullptr, 0, 0x9F, ram},
    Place{"JustPast640KiB", 640, nullptr, 0, 0xA0, nullptr},
    Place{"JustPast512KiB", 512, nullptr, 0, 0x80, nullptr},
    Place{"RegistersAloneIn512KiB", 512, nullptr, 0, 0x7E, ram},
    Place{"NoUpperMemoryNoFrame", 640, nullptr, 0, 0xD0, nullptr},
    Place{"DosboxUpperMemory", 640, &dosbox_umb, 0, 0xD0, upper},
    Place{"DosboxUpperMemoryEnd", 640, &dosbox_umb, 0, 0xEF, upper},
    Place{"RegistersAloneInUpperMemory", 640, &dosbox_umb, 0, 0xCE, upper},
    Place{"InTheGapBeforeUpperMemory", 640, &dosbox_umb, 0, 0xC8, nullptr},
    Place{"PastUpperMemory", 640, &dosbox_umb, 0, 0xF0, nullptr},
    Place{"UpperMemoryInUse", 640, &hole_for_card, 0, 0xC8, upper},
    Place{"InTheHoleLeftForTheCard", 640, &hole_for_card, 0, 0xDC, nullptr},
    Place{"RegistersPastTheHole", 640, &hole_for_card, 0, 0xDE, upper},
    Place{"FreeUpperMemory", 640, &hole_for_card, 0, 0xE4, upper},
    Place{"PageFrame", 640, nullptr, 0xE000, 0xE0, frame},
    Place{"PageFrameEnd", 640, nullptr, 0xE000, 0xEF, frame},
    Place{"RegistersAloneInThePageFrame", 640, nullptr, 0xE000, 0xDE, frame},
    Place{"BeforeThePageFrame", 640, nullptr, 0xE000, 0xDC, nullptr},
    Place{"PastThePageFrame", 640, nullptr, 0xE000, 0xF0, nullptr},
    Place{"PageFrameBesideUpperMemory", 640, &dosbox_umb, 0xE000, 0xF0, nullptr}),
    [](const testing::TestParamInfo<Place> &info) { return std::string(info.param.name); });

// A chain that is not one (a program overwrote it) ends the walk; the
// blocks before the break still count.
TEST(DosRamChain, BrokenChainEndsTheWalk)
{
    lay_out(dosbox_umb);
    memory[0xD000 * 16] = 'X';
    EXPECT_EQ(dos_ram_at(0xD0000, 0xD2002, {640, 0x016F, 0}), nullptr);
    EXPECT_STREQ(dos_ram_at(0x12000, 0x14002, {0, 0x016F, 0}), upper);
}
