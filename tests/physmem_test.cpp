// The /dev/mem access, against a regular file that stands in for the
// first megabyte of physical memory and a fixture for /proc/iomem.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "../src/platform/linux/physmem.h"

// No line covers 0xC8000 to 0xEFFFF, and the accepted places lie in that gap: a window at 0xED000
// with its 0x2003 bytes ends at 0xEF002, below the System ROM line. The first RAM range ends at
// 0x9FBFF, so a window at 0x9E000 overlaps it.
static const char pc_map[] =
    "00000000-00000fff : Reserved\n"
    "00001000-0009fbff : System RAM\n"
    "0009fc00-0009ffff : Reserved\n"
    "000a0000-000bffff : PCI Bus 0000:00\n"
    "000c0000-000c7fff : Video ROM\n"
    "000f0000-000fffff : System ROM\n"
    "00100000-bfedffff : System RAM\n"
    "  01000000-01ffffff : Kernel code\n";

// pc_map as the kernel shows it to a reader without CAP_SYS_ADMIN.
static const char hidden_map[] =
    "00000000-00000000 : Reserved\n"
    "00000000-00000000 : System RAM\n"
    "00000000-00000000 : Reserved\n"
    "00000000-00000000 : PCI Bus 0000:00\n"
    "00000000-00000000 : Video ROM\n"
    "00000000-00000000 : System ROM\n"
    "00000000-00000000 : System RAM\n"
    "  00000000-00000000 : Kernel code\n";

// A name long enough that its tail, read apart, would look like a line.
static const std::string long_name_map = "000a0000-000fffff : " + std::string(235, 'x') +
                                         "000dc000-000de002 : System RAM\n";

// Gives each test its own directory with a memory file and a map file. physmem_map takes both
// paths as arguments, so the tests need neither root nor the real device.
class Physmem : public testing::Test {
protected:
    std::string dir, memory, iomem;

    void SetUp() override
    {
        char name[] = "/tmp/physmem-XXXXXX";
        ASSERT_TRUE(mkdtemp(name));
        dir = name;
        memory = dir + "/mem";
        iomem = dir + "/iomem";
        int fd = open(memory.c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // The file must span the whole megabyte, because touching a mapped page past a file's end
        // raises SIGBUS. The bytes not written below read as zero.
        ASSERT_EQ(ftruncate(fd, 0x100000), 0);
        // Fills the 0x2000 window bytes and the three bytes from 0xDE000 to 0xDE002. As 7 is odd,
        // the pattern repeats only after 256 bytes, so a mapping that is a few bytes off shows.
        for (int i = 0; i < 0x2003; i++) {
            unsigned char byte = (unsigned char)(i * 7 + 3);
            ASSERT_EQ(pwrite(fd, &byte, 1, 0xDC000 + i), 1);
        }
        close(fd);
        write_map(pc_map);
    }

    void TearDown() override
    {
        // rmdir removes only an empty directory, so the files go first. Where a case has already
        // removed the map, its unlink just fails and nothing depends on it.
        unlink(memory.c_str());
        unlink(iomem.c_str());
        rmdir(dir.c_str());
    }

    // The temporary stream truncates the old map and closes at the end of the statement, so the
    // new text is in the file before physmem_map opens it.
    void write_map(const std::string &text) { std::ofstream(iomem) << text; }

    // Reads through a descriptor of its own instead of the mapping, so a store is seen only if it
    // reached the file, which it would not through a private mapping.
    int byte_at(long address)
    {
        unsigned char byte = 0;
        int fd = open(memory.c_str(), O_RDONLY);
        EXPECT_EQ(pread(fd, &byte, 1, address), 1);
        close(fd);
        return byte;
    }
};

TEST_F(Physmem, WindowShowsMemoryAndStoresLandAtTheRegisters)
{
    volatile uint8_t *bytes = nullptr;
    // A null return means success and anything else is the reason for refusal. The test must stop
    // here on a refusal, since the loop below dereferences bytes.
    ASSERT_EQ(physmem_map(memory.c_str(), iomem.c_str(), 0xDC000, 0x2003, &bytes), nullptr);
    for (int i = 0; i < 0x2000; i++)
        ASSERT_EQ(bytes[i], (unsigned char)(i * 7 + 3)) << "window offset " << i;
    bytes[0x2000] = 0x5A;
    bytes[0x2002] = 0x01;
    EXPECT_EQ(byte_at(0xDE000), 0x5A);
    // The byte between the two stores must keep its pattern value, 0x2001 * 7 + 3 = 57354, which
    // is 0x0A in a byte.
    EXPECT_EQ(byte_at(0xDE001), (unsigned char)(0x2001 * 7 + 3));
    EXPECT_EQ(byte_at(0xDE002), 0x01);
}

struct Refusal {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    uint32_t address;
    const char *map;     // nullptr: the map can't be read
    const char *reason;  // nullptr: the place is accepted
};

// SetUp has already written pc_map when the test body runs, and the body then replaces or removes
// it.
class PhysmemGuard : public Physmem, public testing::WithParamInterface<Refusal> {};

TEST_P(PhysmemGuard, RefusesRamAndPlacesPastTheFirstMegabyte)
{
    const Refusal &c = GetParam();
    if (c.map)
        write_map(c.map);
    else
        unlink(iomem.c_str());
    // Starts as null so that the checks below can tell an accepted place, which sets it, from a
    // refused one, which must leave no pointer behind.
    volatile uint8_t *bytes = nullptr;
    const char *reason = physmem_map(memory.c_str(), iomem.c_str(), c.address, 0x2003, &bytes);
    if (!c.reason) {
        EXPECT_EQ(reason, nullptr);
        EXPECT_NE(bytes, nullptr);
    } else {
        ASSERT_NE(reason, nullptr);
        EXPECT_STREQ(reason, c.reason);
        EXPECT_EQ(bytes, nullptr);
    }
}

// The last byte asked for is address + 0x2002. From 0x9C000 that is 0x9E002, so RAM that starts
// there is refused, while RAM from 0x9E003, or up to 0x9BFFF, is accepted. In long_name_map the
// text before the tail is 20 + 235 = 255 characters, so a reader taking 255 at a time would meet
// the tail as a RAM line. At address 0 the zeroed RAM lines would seem to overlap, yet the hidden
// map must be the reason given.
INSTANTIATE_TEST_SUITE_P(Cases, PhysmemGuard, testing::Values(
    Refusal{"OptionRomSpace", 0xDC000, pc_map, nullptr},
    Refusal{"BelowTheBiosRom", 0xED000, pc_map, nullptr},
    Refusal{"ConventionalRam", 0x9E000, pc_map,
            "there is system RAM at that place; give the card's own address"},
    Refusal{"LastRegisterOnRam", 0x9C000,
            "0009e002-0009ffff : System RAM\n",
            "there is system RAM at that place; give the card's own address"},
    Refusal{"RamJustBeforeTheWindow", 0x9C000, "00000000-0009bfff : System RAM\n", nullptr},
    Refusal{"RamJustPastTheRegisters", 0x9C000, "0009e003-0009ffff : System RAM\n", nullptr},
    Refusal{"NestedRamLineWithoutNewline", 0xD0000, "000a0000-000fffff : PCI\n  000d0000-000d3fff : System RAM",
            "there is system RAM at that place; give the card's own address"},
    Refusal{"MapUnreadable", 0xDC000, nullptr, "can't read /proc/iomem to rule out system RAM"},
    Refusal{"MapEmpty", 0xDC000, "", "can't read /proc/iomem to rule out system RAM"},
    Refusal{"MapHidden", 0xDC000, hidden_map,
            "the system's memory map is hidden (it needs CAP_SYS_ADMIN); run it as root"},
    Refusal{"MapHiddenAtItsOwnZero", 0x00000, hidden_map,
            "the system's memory map is hidden (it needs CAP_SYS_ADMIN); run it as root"},
    Refusal{"LongNameIsOneLine", 0xDC000, long_name_map.c_str(), nullptr}),
    [](const testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

TEST_F(Physmem, NoDeviceIsReported)
{
    volatile uint8_t *bytes = nullptr;
    std::string missing = dir + "/no-such-mem";
    EXPECT_STREQ(physmem_map(missing.c_str(), iomem.c_str(), 0xDC000, 0x2003, &bytes),
                 "there is no /dev/mem on this system");
}

// A kernel built with STRICT_DEVMEM opens /dev/mem but refuses a shared
// writable mapping of the card's place with EPERM.  A memfd sealed
// against writes, opened again through /proc/self/fd, does the same.
TEST_F(Physmem, StrictDevMemIsReportedAndNothingStored)
{
    // Without MFD_ALLOW_SEALING the memfd starts out sealed against further seals, and F_ADD_SEALS
    // below would fail.
    int sealed = memfd_create("strict-mem", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    ASSERT_GE(sealed, 0);
    ASSERT_EQ(ftruncate(sealed, 0x100000), 0);
    const unsigned char registers[] = {0x11, 0x22, 0x33};
    // The register bytes go in before the seals, as F_SEAL_WRITE refuses any later write.
    ASSERT_EQ(pwrite(sealed, registers, 3, 0xDE000), 3);
    ASSERT_EQ(fcntl(sealed, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW), 0);
    std::string device = "/proc/self/fd/" + std::to_string(sealed);
    volatile uint8_t *bytes = nullptr;
    EXPECT_STREQ(physmem_map(device.c_str(), iomem.c_str(), 0xDC000, 0x2003, &bytes),
                 "the kernel's strict /dev/mem setting forbids it; boot with iomem=relaxed");
    EXPECT_EQ(bytes, nullptr);
    unsigned char after[3] = {};
    ASSERT_EQ(pread(sealed, after, 3, 0xDE000), 3);
    EXPECT_EQ(std::string((char *)after, 3), std::string((const char *)registers, 3));
    close(sealed);
}
