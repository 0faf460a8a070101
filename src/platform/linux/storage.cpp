// Where the bytes written to a file land on Linux, down its stack of
// devices: partitions, loops, dm and md, and the file system a file lies
// on.  Whether two files share storage is asked of the console and the
// dump, so that neither can reach the other's bytes.

#include "storage.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// A stretch of the bytes that writes to a file reach: of an inode (a
// file, a FIFO, the file behind a loop device) or of a whole disk, from
// byte first to byte last, or anything at all where the stack can't be
// read.  Under says it was reached through the file system that a
// regular file lies on: two files of one file system share their disk,
// not their bytes.
enum stretch_of { of_inode, of_disk, of_anything };

struct stretch {
    stretch_of kind;
    dev_t device;  // the inode's st_dev, or the whole disk's number
    ino_t inode;
    unsigned long long first, last;
    bool under;
};

enum { stretches_max = 32, stack_depth_max = 8 };

struct stretches {
    stretch at[stretches_max];
    unsigned count;
};

static const unsigned long long to_the_end = ~0ull;

// A stack too wide to follow may be over anything.
static void add(stretches *list, const stretch &one)
{
    if (list->count < stretches_max)
        list->at[list->count++] = one;
    else
        list->at[stretches_max - 1] = {of_anything, 0, 0, 0, to_the_end, one.under};
}

// Whether sysfs can be asked about the device now: a device it doesn't
// know (a file system with no device of its own) is its own storage, but
// one that can't be asked (out of descriptors) may be over anything.
static bool sysfs_answers(dev_t device)
{
    char path[64];
    snprintf(path, sizeof path, "/sys/dev/block/%u:%u", major(device), minor(device));
    int fd = open(path, O_PATH | O_CLOEXEC);
    if (fd >= 0)
        close(fd);
    return fd >= 0 || errno == ENOENT;
}

// The text of one of a block device's sysfs files, its line end dropped.
static bool read_sysfs(dev_t device, const char *name, char *text, size_t size)
{
    char path[96];
    snprintf(path, sizeof path, "/sys/dev/block/%u:%u/%s", major(device), minor(device), name);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t n = read(fd, text, size - 1);
    close(fd);
    if (n <= 0)
        return false;
    text[n] = '\0';
    text[strcspn(text, "\n")] = '\0';
    return true;
}

static bool read_device_number(const char *text, dev_t *device)
{
    unsigned major_number, minor_number;
    if (sscanf(text, "%u:%u", &major_number, &minor_number) != 2)
        return false;
    *device = makedev(major_number, minor_number);
    return true;
}

// The node in /dev that the kernel named for a block device, opened
// for a question and nothing more, once it is shown to be that device.
static int open_device_node(dev_t device)
{
    char uevent[512], node[96];
    snprintf(node, sizeof node, "/sys/dev/block/%u:%u/uevent", major(device), minor(device));
    int fd = open(node, O_RDONLY | O_CLOEXEC);
    ssize_t n = fd < 0 ? -1 : read(fd, uevent, sizeof uevent - 1);
    if (fd >= 0)
        close(fd);
    if (n <= 0)
        return -1;
    uevent[n] = '\0';
    const char *name = strstr(uevent, "DEVNAME=");
    if (!name)
        return -1;
    name += 8;
    int length = int(strcspn(name, "\n"));
    snprintf(node, sizeof node, "/dev/%.*s", length, name);
    fd = open(node, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode) || st.st_rdev != device)) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// A loop device's backing file, as the kernel holds it: by its device
// and inode, never by the name in sysfs, which may be deleted, cut at a
// newline or overmounted.  Asked through fd where the caller holds the
// device, otherwise through its node in /dev.
static bool loop_status(dev_t device, int fd, loop_info64 *info)
{
    int opened = fd < 0 ? open_device_node(device) : -1;
    bool known = (fd >= 0 || opened >= 0) && ioctl(fd >= 0 ? fd : opened, LOOP_GET_STATUS64, info) == 0;
    if (opened >= 0)
        close(opened);
    return known;
}

// The kernel gives a loop's numbers in its own 32-bit encoding.
static dev_t kernel_device(unsigned long long encoded)
{
    return makedev(unsigned(encoded & 0xfff00) >> 8, unsigned(encoded & 0xff) | unsigned(encoded >> 12 & 0xfff00));
}

static bool read_number(dev_t device, const char *name, unsigned long long *number)
{
    char text[32];
    char *end;
    if (!read_sysfs(device, name, text, sizeof text))
        return false;
    *number = strtoull(text, &end, 10);
    return end != text && *end == '\0';
}

static unsigned long long lesser(unsigned long long a, unsigned long long b)
{
    return a < b ? a : b;
}

static void add_device(stretches *list, dev_t device, int fd, unsigned long long first,
                       unsigned long long last, bool under, unsigned depth);

// dm and md: what they map where can't be read exactly (a dm table), so
// each device under them counts whole.
static bool add_devices_under(stretches *list, dev_t device, bool under, unsigned depth)
{
    char path[96];
    snprintf(path, sizeof path, "/sys/dev/block/%u:%u/slaves", major(device), minor(device));
    DIR *slaves = opendir(path);
    if (!slaves)
        return false;
    bool any = false;
    while (struct dirent *entry = readdir(slaves)) {
        if (entry->d_name[0] == '.')
            continue;
        char name[sizeof entry->d_name + 16], number[32];
        snprintf(name, sizeof name, "slaves/%s/dev", entry->d_name);
        dev_t slave;
        if (read_sysfs(device, name, number, sizeof number) && read_device_number(number, &slave)) {
            add_device(list, slave, -1, 0, to_the_end, under, depth + 1);
            any = true;
        }
    }
    closedir(slaves);
    return any;
}

// A block device comes down to stretches of whole disks and of files: a
// partition to its disk, at its sectors; a loop device to its backing
// file (or device), at its offset and size limit; dm and md to the
// devices under them.  What sysfs doesn't tell stays as it is: the
// device's own number stands for its blocks.
static void add_device(stretches *list, dev_t device, int fd, unsigned long long first,
                       unsigned long long last, bool under, unsigned depth)
{
    if (depth > stack_depth_max || !sysfs_answers(device)) {
        add(list, {of_anything, 0, 0, 0, to_the_end, under});
        return;
    }
    char text[32];
    dev_t disk;
    unsigned long long start, size;
    if (read_sysfs(device, "partition", text, sizeof text) && read_number(device, "start", &start) &&
        read_number(device, "size", &size) && size > 0 && read_sysfs(device, "../dev", text, sizeof text) &&
        read_device_number(text, &disk)) {
        unsigned long long bytes = size * 512;
        if (first >= bytes)
            return;
        add_device(list, disk, -1, start * 512 + first, start * 512 + lesser(last, bytes - 1), under,
                   depth + 1);
        return;
    }
    loop_info64 info;
    if (read_sysfs(device, "loop/offset", text, sizeof text)) {
        if (!loop_status(device, fd, &info)) {
            add(list, {of_anything, 0, 0, 0, to_the_end, under});
            return;
        }
        unsigned long long end = info.lo_sizelimit ? info.lo_sizelimit - 1 : to_the_end;
        if (first > end)
            return;
        unsigned long long from = info.lo_offset + first;
        unsigned long long to = lesser(last, end);
        to = to == to_the_end ? to_the_end : info.lo_offset + to;
        if (info.lo_rdevice)
            add_device(list, kernel_device(info.lo_rdevice), -1, from, to, under, depth + 1);
        else
            add(list, {of_inode, kernel_device(info.lo_device), ino_t(info.lo_inode), from, to, under});
        return;
    }
    if (add_devices_under(list, device, under, depth))
        return;
    add(list, {of_disk, device, 0, first, last, under});
}

// What writes to a file reach: its own inode, and for a regular file
// the device its file system lies on; a block device's stack.
static void add_file(stretches *list, const struct stat &st, int fd)
{
    if (S_ISBLK(st.st_mode)) {
        add_device(list, st.st_rdev, fd, 0, to_the_end, false, 0);
        return;
    }
    add(list, {of_inode, st.st_dev, st.st_ino, 0, to_the_end, false});
    if (S_ISREG(st.st_mode))
        add_device(list, st.st_dev, -1, 0, to_the_end, true, 0);
}

static bool overlap(const stretch &a, const stretch &b)
{
    if (a.under && b.under)
        return false;  // one file system, two files
    if (a.kind == of_anything || b.kind == of_anything)
        return true;  // a loop that can't be asked may be over anything
    if (a.kind != b.kind || a.device != b.device || (a.kind == of_inode && a.inode != b.inode))
        return false;
    return a.first <= b.last && b.first <= a.last;
}

// Whether what is written to one file can reach the other's bytes: the
// same inode (the same file or FIFO, a loop device and its backing file),
// overlapping stretches of one disk or file (a partition and its disk,
// two loops over one part of a file), or a file system that stands over
// the other file's storage.  Stretches that are known and disjoint share
// nothing.
bool same_storage(const struct stat &a, int a_fd, const struct stat &b, int b_fd)
{
    stretches one = {}, other = {};
    add_file(&one, a, a_fd);
    add_file(&other, b, b_fd);
    for (unsigned i = 0; i < one.count; i++)
        for (unsigned j = 0; j < other.count; j++)
            if (overlap(one.at[i], other.at[j]))
                return true;
    return false;
}
