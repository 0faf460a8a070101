// The card's memory on a Linux PC: the first megabyte through /dev/mem.

#include "memory.h"

#include "../../platform.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <unistd.h>

static bool has_raw_io()
{
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return true;  // can't tell: no claim that it is missing
    return data[CAP_SYS_RAWIO / 32].effective & (1u << (CAP_SYS_RAWIO % 32));
}

// The text of a small file of the kernel's, or "" where it can't be read.
static void read_small_file(const char *path, char *text, size_t size)
{
    text[0] = '\0';
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ssize_t n = read(fd, text, size - 1);
    close(fd);
    text[n > 0 ? n : 0] = '\0';
}

enum lockdown { lockdown_off, lockdown_on, lockdown_unknown };

// "[none] integrity confidentiality": the word in brackets is in force.
// Without securityfs mounted, the kernel's command line tells what the
// boot asked for, but not a lockdown raised since.
static lockdown lockdown_in_force()
{
    char state[128];
    read_small_file("/sys/kernel/security/lockdown", state, sizeof state);
    if (const char *chosen = strchr(state, '['))
        return strncmp(chosen, "[none]", 6) != 0 ? lockdown_on : lockdown_off;
    char command_line[4096];
    read_small_file("/proc/cmdline", command_line, sizeof command_line);
    for (const char *at = command_line; (at = strstr(at, "lockdown=")); at++)
        if ((at == command_line || at[-1] == ' ') &&
            (strncmp(at + 9, "integrity", 9) == 0 || strncmp(at + 9, "confidentiality", 15) == 0))
            return lockdown_on;
    return lockdown_unknown;
}

// The kernel asks for CAP_SYS_RAWIO in its first user namespace, whatever
// a namespace of ours grants.  The first namespace has a fixed inode; a
// map can't tell it from one whose map is the whole range, written by a
// parent.  Where the inode can't be seen, only a map that is not
// "0 0 4294967295" tells.
static bool in_user_namespace()
{
    const ino_t first_user_namespace = 0xEFFFFFFD;
    struct stat st;
    if (stat("/proc/self/ns/user", &st) == 0)
        return st.st_ino != first_user_namespace;
    char map[256];
    read_small_file("/proc/self/uid_map", map, sizeof map);
    unsigned long inside, outside, count;
    int end = 0;
    if (sscanf(map, " %lu %lu %lu %n", &inside, &outside, &count, &end) != 3)
        return false;  // can't tell: no claim that it is one
    return inside != 0 || outside != 0 || count != 4294967295ul || map[end] != '\0';
}

// Past the open files' limit nothing can be said about the device or the
// map: the reason is the limit.
static const char *reason_for_open_files(int error)
{
    if (error == EMFILE)
        return "cardsnap has too many files open; raise the limit (ulimit -n)";
    if (error == ENFILE)
        return "the system has too many files open";
    return 0;
}

static const char root_only[] = "/dev/mem is for root only; run cardsnap as root";
static const char user_namespace[] =
    "/dev/mem can't be opened from a user namespace; run cardsnap as root outside a user namespace";

// The kernel asks for CAP_SYS_RAWIO, in its first user namespace, first
// and only then for lockdown, so the reason is looked for in that order,
// and only a true one is given: where none of them explains an EPERM,
// the reason names what is left.  A user namespace comes first for
// EACCES too, as nobody in one is refused before any mode is read.
static const char *reason_for_open(int error)
{
    if (const char *reason = reason_for_open_files(error))
        return reason;
    switch (error) {
    case ENOENT:
        return "there is no /dev/mem on this system";
    case ENXIO:
    case ENODEV:
        return "this kernel has no /dev/mem driver; boot one built with CONFIG_DEVMEM";
    case EACCES:
        if (in_user_namespace())
            return user_namespace;
        // Root too is refused on a nodev mount or by a security module.
        if (geteuid() != 0)
            return root_only;
        return "the system refuses /dev/mem even to root here (a nodev mount or a security module)";
    case EPERM:
        if (in_user_namespace())
            return user_namespace;
        if (!has_raw_io())
            return geteuid() != 0 ? root_only
                                  : "/dev/mem needs CAP_SYS_RAWIO; run cardsnap as root with that capability";
        switch (lockdown_in_force()) {
        case lockdown_on:
            return "the kernel's lockdown forbids /dev/mem; boot with lockdown off";
        case lockdown_off:
            return "the kernel refuses /dev/mem even to root here (a security module)";
        case lockdown_unknown:
            break;
        }
        return "the kernel refuses /dev/mem even to root here (a lockdown raised since boot, or a security module)";
    default:
        return strerror(error);
    }
}

static const char *reason_for_map(int error)
{
    if (error == EPERM || error == EACCES)
        return "the kernel's strict /dev/mem setting forbids it; boot with iomem=relaxed";
    return strerror(error);
}

// A line of the map is "start-end : name", indented by its depth; a
// nested line is read as any other, so that a ROM under "Reserved" is
// seen.  What the range holds is known by its name alone.
enum map_tenant { no_tenant, ram_tenant, rom_tenant };

struct map_line {
    unsigned long long start, stop;
    map_tenant tenant;
};

static bool is_named(const char *name, const char *wanted)
{
    size_t length = strlen(wanted);
    return strncmp(name, wanted, length) == 0 && (name[length] == '\n' || name[length] == '\0');
}

static map_tenant tenant_named(const char *name)
{
    static const char *const roms[] = {"Video ROM", "Adapter ROM", "System ROM"};
    if (is_named(name, "System RAM"))
        return ram_tenant;
    for (const char *rom : roms)
        if (is_named(name, rom))
            return rom_tenant;
    return no_tenant;
}

static bool read_map_line(const char *line, map_line *parsed)
{
    char *end;
    parsed->start = strtoull(line, &end, 16);
    if (end == line || *end != '-')
        return false;
    const char *after = end + 1;
    parsed->stop = strtoull(after, &end, 16);
    if (end == after || strncmp(end, " : ", 3) != 0)
        return false;
    parsed->tenant = tenant_named(end + 3);
    return true;
}

static const char unreadable_map[] = "can't read /proc/iomem to rule out system RAM";

// What the map shows over the span, in *ram and *rom; or why it shows
// nothing: a map that can't be read, or one that the kernel shows without
// its addresses (every range 0-0 to a reader without CAP_SYS_ADMIN).
static const char *read_map(const char *iomem, uint32_t address, uint32_t length, bool *ram, bool *rom)
{
    FILE *map = fopen(iomem, "re");
    if (!map) {
        const char *reason = reason_for_open_files(errno);
        return reason ? reason : unreadable_map;
    }
    uint32_t last = address + length - 1;
    bool ranges = false, addresses = false;
    char *line = 0;
    size_t size = 0;
    while (getline(&line, &size, map) >= 0) {
        map_line parsed;
        if (!read_map_line(line, &parsed))
            continue;
        ranges = true;
        addresses = addresses || parsed.start != 0 || parsed.stop != 0;
        if (parsed.start <= last && parsed.stop >= address) {
            *ram = *ram || parsed.tenant == ram_tenant;
            *rom = *rom || parsed.tenant == rom_tenant;
        }
    }
    // getline ends early on an error as on the end; only the end will do.
    bool unreadable = ferror(map) || !feof(map);
    free(line);
    fclose(map);
    const char *reason = 0;
    if (unreadable || !ranges)
        reason = unreadable_map;
    else if (!addresses)
        reason = "the system's memory map is hidden (it needs CAP_SYS_ADMIN); run it as root";
    if (reason)
        *ram = *rom = false;
    return reason;
}

enum : uint32_t { video_memory = 0xA0000, video_memory_end = 0xC0000 };

// Page numbers stored into RAM would corrupt the running kernel; into
// video memory, they would be the screen's; into a ROM that the firmware
// shadowed in RAM, they would change the code that the machine runs.  So
// each is refused, and so is a map that can't rule out RAM or a ROM.
// Every PC that Linux runs on keeps A0000-BFFFF for its EGA or VGA, or
// routes it to the PCI bus's legacy VGA window, and the map needn't name
// it (a QEMU guest shows only the PCI bus there): that range is refused as
// it stands, map or none.  RAM, the worst to write over, is told first.
static const char *check_place(const char *iomem, uint32_t address, uint32_t length)
{
    bool ram = false, rom = false;
    const char *unread = read_map(iomem, address, length, &ram, &rom);
    if (ram)
        return reason_system_ram;
    if (address < video_memory_end && address + length > video_memory)
        return reason_video_memory;
    if (unread)
        return unread;
    if (rom)
        return reason_rom;
    return 0;
}

// A file bound over /dev/mem, or another device's node in its place,
// would take the register stores and give its own bytes for the card's
// (or, past its end, SIGBUS): only the kernel's memory device will do.
static const char *memory_device_refused(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return strerror(errno);
    if (!S_ISCHR(st.st_mode) || st.st_rdev != makedev(1, 1))
        return "/dev/mem is not the kernel's memory device (character device 1:1)";
    return 0;
}

static uint32_t reached_address;
static volatile uint8_t *reached_bytes;

// O_SYNC asks the kernel for an uncached mapping where it tracks the
// range, so that each register store reaches the card as it is made.
const char *memory_reach_through(const char *device, const char *iomem, uint32_t address,
                                 uint16_t length)
{
    int fd = open(device, O_RDWR | O_SYNC | O_CLOEXEC);
    if (fd < 0)
        return reason_for_open(errno);
    const char *reason = memory_device_refused(fd);
    if (!reason)
        reason = check_place(iomem, address, length);
    if (reason) {
        close(fd);
        return reason;
    }
    uint32_t start = address & ~uint32_t(sysconf(_SC_PAGESIZE) - 1);
    void *mapped = mmap(0, address + length - start, PROT_READ | PROT_WRITE, MAP_SHARED, fd, start);
    int error = errno;
    close(fd);
    if (mapped == MAP_FAILED)
        return reason_for_map(error);
    reached_address = address;
    reached_bytes = static_cast<volatile uint8_t *>(mapped) + (address - start);
    return 0;
}

const char *memory_reach(uint32_t address, uint16_t length)
{
    return memory_reach_through("/dev/mem", "/proc/iomem", address, length);
}

static volatile uint8_t *mapped(uint32_t address)
{
    return reached_bytes + (address - reached_address);
}

void memory_store_byte(uint32_t address, uint8_t value)
{
    *mapped(address) = value;
}

// Plain loads from the mapping: memcpy and memcmp read the card in
// their widest moves, and the page then goes to write(2) from the copy.
void memory_read(uint32_t address, void *bytes, uint16_t length)
{
    memcpy(bytes, const_cast<const uint8_t *>(mapped(address)), length);
}

bool memory_equal(uint32_t address, const void *bytes, uint16_t length)
{
    return memcmp(const_cast<const uint8_t *>(mapped(address)), bytes, length) == 0;
}
