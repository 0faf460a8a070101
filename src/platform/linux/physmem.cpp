#include "physmem.h"

#include "../../platform.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

static const char *reason_for_open(int error)
{
    switch (error) {
    case ENOENT:
        return "there is no /dev/mem on this system";
    case EACCES:
        return "/dev/mem is for root only; run cardsnap as root";
    case EPERM:
        return geteuid() != 0 ? "/dev/mem is for root only; run cardsnap as root"
                              : "the kernel's lockdown forbids /dev/mem; boot with lockdown off";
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

// A line of the map is "start-end : name", indented by its depth.
static bool is_ram_over(const char *line, uint32_t first, uint32_t last)
{
    char *end;
    unsigned long long start = strtoull(line, &end, 16);
    if (end == line || *end != '-')
        return false;
    const char *after = end + 1;
    unsigned long long stop = strtoull(after, &end, 16);
    if (end == after || strncmp(end, " : System RAM", 13) != 0)
        return false;
    if (end[13] != '\n' && end[13] != '\0')
        return false;
    return start <= last && stop >= first;
}

// Page numbers stored into RAM would corrupt the running kernel, so a
// place that is RAM, or a map that can't be read, is refused.
static const char *check_not_ram(const char *iomem, uint32_t address, uint32_t length)
{
    FILE *map = fopen(iomem, "re");
    if (!map)
        return "can't read /proc/iomem to rule out system RAM";
    bool ram = false;
    char line[256];
    while (!ram && fgets(line, sizeof line, map))
        ram = is_ram_over(line, address, address + length - 1);
    bool unreadable = ferror(map);
    fclose(map);
    if (unreadable)
        return "can't read /proc/iomem to rule out system RAM";
    if (ram)
        return reason_system_ram;
    return 0;
}

// O_SYNC asks the kernel for an uncached mapping where it tracks the
// range, so that each register store reaches the card as it is made.
const char *physmem_map(const char *device, const char *iomem, uint32_t address,
                        uint32_t length, volatile uint8_t **bytes)
{
    int fd = open(device, O_RDWR | O_SYNC | O_CLOEXEC);
    if (fd < 0)
        return reason_for_open(errno);
    if (const char *reason = check_not_ram(iomem, address, length)) {
        close(fd);
        return reason;
    }
    uint32_t start = address & ~uint32_t(sysconf(_SC_PAGESIZE) - 1);
    void *mapped = mmap(0, address + length - start, PROT_READ | PROT_WRITE, MAP_SHARED, fd, start);
    int error = errno;
    close(fd);
    if (mapped == MAP_FAILED)
        return reason_for_map(error);
    *bytes = static_cast<volatile uint8_t *>(mapped) + (address - start);
    return 0;
}
