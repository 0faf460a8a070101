// The Linux program's memory calls, against a regular file that stands in
// for the first megabyte of physical memory and a fixture for /proc/iomem.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "../src/platform.h"
#include "../src/platform/linux/memory.h"
#include "expect.h"

// What the code under test asks of the kernel, seen from here: the flags
// of its opens of the stand-in device; the stand-in shown by fstat as the
// device shown_as (char 1:1, /dev/mem's own number, unless a case says
// otherwise; 0: as the regular file it is); and, while strict_mapping is
// set, the refusal of a shared writable mapping that a kernel with a
// strict /dev/mem gives (EPERM) while the device can still be written.
// This program's own open, fstat and mmap take the place of the C
// library's for the code linked into it.
static std::string watched_device;
static int device_open_flags = -1;
static dev_t shown_as;
static bool shown_as_block;  // as a block device of that number
static bool strict_mapping;
static int open_refused_with;  // the device's open fails so, where set

extern "C" int open(const char *path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    mode_t mode = (flags & O_CREAT) ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    if (path == watched_device) {
        device_open_flags = flags;
        if (open_refused_with) {
            errno = open_refused_with;
            return -1;
        }
    }
    return int(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

extern "C" int fstat(int fd, struct stat *st) noexcept
{
    struct stat device;
    if (syscall(SYS_fstat, fd, st) != 0)
        return -1;
    if (shown_as && stat(watched_device.c_str(), &device) == 0 && device.st_dev == st->st_dev &&
        device.st_ino == st->st_ino) {
        st->st_mode = (st->st_mode & ~S_IFMT) | (shown_as_block ? S_IFBLK : S_IFCHR);
        st->st_rdev = shown_as;
    }
    return 0;
}

extern "C" void *mmap(void *at, size_t length, int protection, int flags, int fd, off_t offset) noexcept
{
    if (strict_mapping && (flags & MAP_SHARED) && (protection & PROT_WRITE)) {
        errno = EPERM;
        return MAP_FAILED;
    }
    return reinterpret_cast<void *>(syscall(SYS_mmap, at, length, protection, flags, fd, offset));
}

// A QEMU PC's first megabyte as Linux shows it: the video memory is only
// the PCI bus's, with no "Video RAM area", and the system BIOS is nested
// under a reserved range.
static const char pc_map[] =
    "00000000-00000fff : Reserved\n"
    "00001000-0009fbff : System RAM\n"
    "0009fc00-0009ffff : Reserved\n"
    "000a0000-000bffff : PCI Bus 0000:00\n"
    "000c0000-000c9bff : Video ROM\n"
    "000ca000-000ca5ff : Adapter ROM\n"
    "000f0000-000fffff : Reserved\n"
    "  000f0000-000fffff : System ROM\n"
    "00100000-bffdffff : System RAM\n"
    "  01000000-01ffffff : Kernel code\n";

// pc_map as the kernel shows it to a reader without CAP_SYS_ADMIN.
static const char hidden_map[] =
    "00000000-00000000 : Reserved\n"
    "00000000-00000000 : System RAM\n"
    "00000000-00000000 : Reserved\n"
    "00000000-00000000 : PCI Bus 0000:00\n"
    "00000000-00000000 : Video ROM\n"
    "00000000-00000000 : Adapter ROM\n"
    "00000000-00000000 : Reserved\n"
    "  00000000-00000000 : System ROM\n"
    "00000000-00000000 : System RAM\n"
    "  00000000-00000000 : Kernel code\n";

// A name long enough that its tail, read apart, would look like a line.
static const std::string long_name_map = "000a0000-000fffff : " + std::string(235, 'x') +
                                         "000dc000-000de002 : System RAM\n";

static unsigned char fixture_byte(int i)
{
    return (unsigned char)(i * 7 + 3);
}

class LinuxMemory : public testing::Test {
protected:
    std::string dir, memory, iomem;

    void SetUp() override
    {
        char name[] = "/tmp/linux-memory-XXXXXX";
        ASSERT_TRUE(mkdtemp(name));
        dir = name;
        memory = dir + "/mem";
        iomem = dir + "/iomem";
        int fd = open(memory.c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 0x100000), 0);
        for (int i = 0; i < 0x2003; i++) {
            unsigned char byte = fixture_byte(i);
            ASSERT_EQ(pwrite(fd, &byte, 1, 0xDC000 + i), 1);
        }
        close(fd);
        write_map(pc_map);
        watched_device = memory;
        device_open_flags = -1;
        shown_as = makedev(1, 1);
        shown_as_block = false;
        strict_mapping = false;
        open_refused_with = 0;
    }

    void TearDown() override
    {
        strict_mapping = false;
        watched_device.clear();
        unlink(memory.c_str());
        unlink(iomem.c_str());
        rmdir(dir.c_str());
    }

    void write_map(const std::string &text) { std::ofstream(iomem) << text; }

    const char *reach(uint32_t address) { return memory_reach_through(memory.c_str(), iomem.c_str(), address, 0x2003); }

    std::string bytes_at(long address, size_t length)
    {
        std::string bytes(length, '\0');
        int fd = open(memory.c_str(), O_RDONLY);
        EXPECT_EQ(pread(fd, &bytes[0], length, address), ssize_t(length));
        close(fd);
        return bytes;
    }

    void put_byte(long address, unsigned char byte)
    {
        int fd = open(memory.c_str(), O_WRONLY);
        EXPECT_EQ(pwrite(fd, &byte, 1, address), 1);
        close(fd);
    }
};

TEST_F(LinuxMemory, WindowShowsMemoryAndStoresLandAtTheRegisters)
{
    ASSERT_EQ(reach(0xDC000), nullptr);
    unsigned char window[0x2000];
    memory_read(0xDC000, window, sizeof window);
    for (int i = 0; i < 0x2000; i++)
        ASSERT_EQ(window[i], fixture_byte(i)) << "window offset " << i;
    memory_store_byte(0xDE000, 0x5A);
    memory_store_byte(0xDE002, 0x01);
    EXPECT_EQ(bytes_at(0xDE000, 3), std::string("\x5A") + char(fixture_byte(0x2001)) + "\x01");
}

// O_SYNC asks for an uncached mapping, where the register stores reach
// the card as they are made.
TEST_F(LinuxMemory, DeviceIsOpenedForUncachedAccess)
{
    ASSERT_EQ(reach(0xDC000), nullptr);
    ASSERT_NE(device_open_flags, -1);
    EXPECT_EQ(device_open_flags & O_SYNC, O_SYNC);
    EXPECT_EQ(device_open_flags & O_ACCMODE, O_RDWR);
}

// Each read of the window is a read of the card: a byte that changes
// between the copy and the compare makes them differ, wherever it lies.
TEST_F(LinuxMemory, CompareSeesAByteThatChangedSinceTheCopy)
{
    ASSERT_EQ(reach(0xDC000), nullptr);
    unsigned char copy[0x2000];
    memory_read(0xDC000, copy, sizeof copy);
    EXPECT_TRUE(memory_equal(0xDC000, copy, sizeof copy));
    for (int at : {0, 0x1234, 0x1FFF}) {
        put_byte(0xDC000 + at, fixture_byte(at) ^ 0x10);
        EXPECT_FALSE(memory_equal(0xDC000, copy, sizeof copy)) << "offset " << at;
        put_byte(0xDC000 + at, fixture_byte(at));
        EXPECT_TRUE(memory_equal(0xDC000, copy, sizeof copy)) << "offset " << at;
    }
}

struct Refusal {
    const char *name;
    uint32_t address;
    const char *map;     // nullptr: the map can't be read
    const char *reason;  // nullptr: the place is accepted
};

class LinuxMemoryGuard : public LinuxMemory, public testing::WithParamInterface<Refusal> {};

TEST_P(LinuxMemoryGuard, RefusesRamVideoMemoryRomsAndMapsThatCantRuleThemOut)
{
    const Refusal &c = GetParam();
    if (c.map)
        write_map(c.map);
    else
        unlink(iomem.c_str());
    const char *reason = reach(c.address);
    if (!c.reason)
        EXPECT_EQ(reason, nullptr);
    else
        EXPECT_STREQ(reason, c.reason);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinuxMemoryGuard, testing::Values(
    Refusal{"OptionRomSpace", 0xDC000, pc_map, nullptr},
    Refusal{"BelowTheBiosRom", 0xED000, pc_map, nullptr},
    Refusal{"ConventionalRam", 0x9E000, pc_map, reason_system_ram},
    Refusal{"LastRegisterOnRam", 0x9C000, "0009e002-0009ffff : System RAM\n", reason_system_ram},
    Refusal{"RamJustBeforeTheWindow", 0x9C000, "00000000-0009bfff : System RAM\n", nullptr},
    Refusal{"RamJustPastTheRegisters", 0x9C000, "0009e003-0009ffff : System RAM\n", nullptr},
    Refusal{"NestedRamLineWithoutNewline", 0xD0000, "000a0000-000fffff : PCI\n  000d0000-000d3fff : System RAM",
            reason_system_ram},
    // A0000-BFFFF is the video adapter's on every PC, whatever the map
    // names there, and even where the map can't be read.
    Refusal{"VideoMemoryStart", 0xA0000, pc_map, reason_video_memory},
    Refusal{"TextMemory", 0xB8000, pc_map, reason_video_memory},
    Refusal{"LastVideoPage", 0xBF000, pc_map, reason_video_memory},
    Refusal{"RegistersOnVideoMemory", 0x9E000, "00000000-0009dfff : System RAM\n", reason_video_memory},
    Refusal{"VideoMemoryWithoutAMap", 0xB8000, nullptr, reason_video_memory},
    Refusal{"VideoMemoryWithAHiddenMap", 0xB8000, hidden_map, reason_video_memory},
    // The ROMs the map names, nested ones too; past their ends, and
    // beside a range that is only reserved, the place is free.
    Refusal{"VideoRom", 0xC0000, pc_map, reason_rom},
    Refusal{"VideoRomsLastBytes", 0xC8000, pc_map, reason_rom},
    Refusal{"AdapterRom", 0xCA000, pc_map, reason_rom},
    Refusal{"PastTheAdapterRom", 0xCB000, pc_map, nullptr},
    Refusal{"RegistersOnAnAdapterRom", 0xDE000, "000e0000-000e07ff : Adapter ROM\n", reason_rom},
    Refusal{"RegistersJustBeforeAnAdapterRom", 0xDE000, "000e0003-000e07ff : Adapter ROM\n", nullptr},
    Refusal{"NestedSystemRom", 0xF0000, pc_map, reason_rom},
    Refusal{"SystemRomNestedElsewhere", 0xE0000,
            "000e0000-000fffff : Reserved\n  000e0000-000fffff : System ROM\n", reason_rom},
    Refusal{"ReservedAloneIsNoRom", 0xE0000, "000e0000-000fffff : Reserved\n", nullptr},
    Refusal{"RomNamedInPart", 0xE0000, "000e0000-000fffff : Video ROM shadow\n", nullptr},
    Refusal{"RamOutranksARom", 0xC0000, "000c0000-000c0fff : Video ROM\n000c1000-000c1fff : System RAM\n",
            reason_system_ram},
    Refusal{"MapUnreadable", 0xDC000, nullptr, expect::reason_map_unreadable},
    Refusal{"MapEmpty", 0xDC000, "", expect::reason_map_unreadable},
    Refusal{"MapHidden", 0xDC000, hidden_map, expect::reason_map_hidden},
    Refusal{"MapHiddenAtItsOwnZero", 0x00000, hidden_map, expect::reason_map_hidden},
    Refusal{"LongNameIsOneLine", 0xDC000, long_name_map.c_str(), nullptr}),
    [](const testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

TEST_F(LinuxMemory, NoDeviceIsReported)
{
    std::string missing = dir + "/no-such-mem";
    EXPECT_STREQ(memory_reach_through(missing.c_str(), iomem.c_str(), 0xDC000, 0x2003),
                 expect::reason_no_device);
}

// A node whose driver the kernel lacks opens with ENXIO, as a socket's
// name does.
TEST_F(LinuxMemory, DeviceWithoutItsDriverIsReported)
{
    std::string node = dir + "/socket";
    int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(node.size(), sizeof address.sun_path);
    node.copy(address.sun_path, node.size());
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    EXPECT_STREQ(memory_reach_through(node.c_str(), iomem.c_str(), 0xDC000, 0x2003),
                 expect::reason_no_driver);
    close(listening);
    unlink(node.c_str());
}

// A kernel built with STRICT_DEVMEM opens /dev/mem, and writes to it, but
// refuses a shared writable mapping of the card's place with EPERM.
// Nothing may reach the device then: not the registers, not the window.
TEST_F(LinuxMemory, StrictDevMemIsReportedAndNothingStored)
{
    std::string before = bytes_at(0, 0x100000);
    strict_mapping = true;
    EXPECT_STREQ(reach(0xDC000), expect::reason_strict);
    strict_mapping = false;
    EXPECT_TRUE(bytes_at(0, 0x100000) == before);
}

// A regular file bound over /dev/mem, or another device's node put in its
// place, is refused before anything is mapped or stored.
TEST_F(LinuxMemory, OnlyTheMemoryDeviceIsTaken)
{
    std::string before = bytes_at(0, 0x100000);
    for (dev_t shown : {dev_t(0), makedev(1, 3), makedev(1, 2)}) {
        shown_as = shown;
        EXPECT_STREQ(reach(0xDC000), expect::reason_not_the_device)
            << major(shown) << ":" << minor(shown);
    }
    // Block device 1:1 is /dev/ram1, a RAM disk.
    shown_as = makedev(1, 1);
    shown_as_block = true;
    EXPECT_STREQ(reach(0xDC000), expect::reason_not_the_device) << "b 1:1";
    EXPECT_TRUE(bytes_at(0, 0x100000) == before);
}

// Out of descriptors, the reason is the limit, whichever open met it:
// the device's or the map's.
TEST_F(LinuxMemory, TooManyFilesOpenIsTheReason)
{
    int lowest = open("/dev/null", O_RDONLY);
    ASSERT_GE(lowest, 0);
    close(lowest);
    rlimit was;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &was), 0);
    for (int room : {0, 1}) {
        rlimit limit = {rlim_t(lowest + room), was.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
        const char *reason = reach(0xDC000);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &was), 0);
        EXPECT_STREQ(reason, expect::reason_too_many_files)
            << room << " descriptors free";
    }
}

// What the reason for a refused open is, asked in a child of its own,
// which first does what the case needs (a user namespace, a mount
// namespace); the reason comes back through a pipe.
static std::string reason_in_a_child(const std::function<bool()> &prepare,
                                     const std::function<const char *()> &reach)
{
    int ends[2];
    if (pipe(ends) != 0)
        return "no pipe";
    pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const char *reason = prepare() ? reach() : "the case could not be set up";
        if (!reason)
            reason = "(none)";
        ssize_t n = write(ends[1], reason, strlen(reason));
        _exit(n < 0);
    }
    close(ends[1]);
    std::string got;
    char bytes[256];
    ssize_t n;
    while ((n = read(ends[0], bytes, sizeof bytes)) > 0)
        got.append(bytes, size_t(n));
    close(ends[0]);
    waitpid(child, nullptr, 0);
    return got;
}

// In a user namespace /dev/mem is refused whatever the namespace grants:
// as nobody there, with EACCES (a device of root's, mode 0600), which
// the namespace explains and not the user; as root of a namespace whose
// map is the whole range, written by its parent, with EPERM, though the
// map reads as the first namespace's.  The kernel's answers are given
// by this program's open.
TEST_F(LinuxMemory, UserNamespaceIsTheReason)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to map a user namespace";
    auto as_nobody = [] { return unshare(CLONE_NEWUSER) == 0 && geteuid() != 0; };
    open_refused_with = EACCES;
    EXPECT_EQ(reason_in_a_child(as_nobody, [&] { return reach(0xDC000); }), expect::reason_user_namespace) << "EACCES";

    auto whole_map = [] {
        int ready[2], mapped[2];
        if (pipe(ready) != 0 || pipe(mapped) != 0)
            return false;
        pid_t self = getpid();
        pid_t mapper = fork();
        if (mapper == 0) {
            char byte;
            if (read(ready[0], &byte, 1) != 1)
                _exit(1);
            std::string path = "/proc/" + std::to_string(self) + "/uid_map";
            std::ofstream(path) << "0 0 4294967295\n";
            _exit(write(mapped[1], "m", 1) != 1);
        }
        if (unshare(CLONE_NEWUSER) != 0 || write(ready[1], "r", 1) != 1)
            return false;
        char byte;
        bool done = read(mapped[0], &byte, 1) == 1;
        waitpid(mapper, nullptr, 0);
        std::ifstream map("/proc/self/uid_map");
        unsigned long inside = 1, outside = 1, count = 0;
        map >> inside >> outside >> count;
        return done && geteuid() == 0 && inside == 0 && outside == 0 && count == 4294967295ul;
    };
    open_refused_with = EPERM;
    EXPECT_EQ(reason_in_a_child(whole_map, [&] { return reach(0xDC000); }), expect::reason_user_namespace)
        << "EPERM, the whole map";
}

// Root with CAP_SYS_RAWIO in the first namespace, refused with EPERM
// where no lockdown can be read (securityfs out of reach, as once it is
// unmounted after a lockdown raised at run time, and a command line that
// asks for none): the reason names what is left, not the bare errno.
TEST_F(LinuxMemory, UnexplainedRefusalNamesWhatIsLeft)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, with CAP_SYS_RAWIO, and a mount namespace of its own";
    std::ifstream in("/proc/cmdline");
    std::string command_line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (command_line.find("lockdown=") != std::string::npos)
        GTEST_SKIP() << "this kernel's command line asks for a lockdown";
    auto without_securityfs = [] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return false;
        umount2("/sys/kernel/security", MNT_DETACH);
        return access("/sys/kernel/security/lockdown", F_OK) != 0;
    };
    open_refused_with = EPERM;
    EXPECT_EQ(reason_in_a_child(without_securityfs, [&] { return reach(0xDC000); }),
              expect::reason_unexplained);
}
