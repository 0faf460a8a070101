// The console and the output file, on Linux: the platform's first group,
// which both Linux programs share, but for the process's end, which each
// has beside its main.

#include "files.h"
#include "storage.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "../../platform.h"

// /dev/mem, /dev/kmem and /dev/port, by whatever name: what is written
// there goes over the running machine's memory or out to its I/O ports.
static bool is_the_machines_memory(const struct stat &st)
{
    if (!S_ISCHR(st.st_mode) || major(st.st_rdev) != 1)
        return false;
    unsigned minor_number = minor(st.st_rdev);
    return minor_number == 1 || minor_number == 2 || minor_number == 4;
}

// /dev/null, /dev/zero and /dev/full: they swallow what they are given,
// or refuse it, and reach nothing.
static bool is_a_sink(const struct stat &st)
{
    if (!S_ISCHR(st.st_mode) || major(st.st_rdev) != 1)
        return false;
    unsigned minor_number = minor(st.st_rdev);
    return minor_number == 3 || minor_number == 5 || minor_number == 7;
}

// A tape drive (st, nst: major 9) or a printer (lp: 6, usb/lp: 180 below
// 16) keeps a dump as a disk does, on its medium or on paper.
static bool is_a_tape_or_printer(const struct stat &st)
{
    if (!S_ISCHR(st.st_mode))
        return false;
    unsigned major_number = major(st.st_rdev);
    return major_number == 9 || major_number == 6 || (major_number == 180 && minor(st.st_rdev) < 16);
}

// The kernel's own file systems: a write there is a command to the
// kernel or to a device (a PCI device's config space, sysrq, a process's
// name), never stored bytes.
static bool on_the_kernels_file_system(int fd)
{
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case 0x62656570:  // configfs
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC:
    case PSTOREFS_MAGIC:
        return true;
    default:
        return false;
    }
}

// /dev/null in fd's place; where it can't be opened (a bare chroot), fd
// is closed all the same.
static void put_null_at(int fd)
{
    int null = open("/dev/null", O_RDWR);
    if (null < 0) {
        close(fd);
    } else if (null != fd) {
        dup2(null, fd);
        close(null);
    }
}

// Standard output or error where the console's text would reach storage
// through a device (a block device, which any stack of devices can carry
// into the dump), the kernel (its file systems, a character device such
// as the screen's memory) or the machine's memory.  A terminal, a sink,
// a pipe, a FIFO, a socket and a regular file are the console.
static bool console_must_not_reach(int fd, const struct stat &st)
{
    if (S_ISBLK(st.st_mode))
        return true;
    if (S_ISCHR(st.st_mode))
        return !is_a_sink(st) && !isatty(fd);
    return on_the_kernels_file_system(fd);
}

// A closed standard descriptor would be the next one open(2) hands out,
// and the console's text would go into that file.  A standard descriptor
// on the machine's memory or its ports would put the console's text over
// the memory or out to the ports, so it counts as closed, and so does
// standard output or error where the text would reach storage through a
// device, or the kernel: all get /dev/null before anything is written.
// A reader that goes away must not end the dump: the console is only a
// display.  A size limit must not end it either: the page that doesn't
// fit is a failed write, with its own status, and the pages before it
// stay whole.
void prepare_console()
{
    for (int fd = 0; fd <= 2; fd++) {
        struct stat st;
        if (fstat(fd, &st) != 0) {
            if (errno == EBADF)
                put_null_at(fd);
        } else if (is_the_machines_memory(st) || (fd > 0 && console_must_not_reach(fd, st))) {
            put_null_at(fd);
        }
    }
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

bool write_whole(int fd, const void *bytes, size_t length)
{
    const char *next = static_cast<const char *>(bytes);
    while (length > 0) {
        ssize_t n = write(fd, next, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        next += n;
        length -= size_t(n);
    }
    return true;
}

// A console that can't be written to does not stop the dump.
void console_write(console_stream stream, const char *bytes, unsigned length)
{
    write_whole(stream, bytes, length);
}

static bool same_storage_as(const struct stat &st, int file, int console)
{
    struct stat other;
    return fstat(console, &other) == 0 && same_storage(st, file, other, console);
}

static bool same_inode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The console's text would land in the dump, or the dump on the console's
// reader, or, through standard input's FIFO, back into the program.  A
// terminal would show the card's bytes, as CON would on DOS.  Standard
// output or error on a device that reaches storage got /dev/null at the
// start, so the console that can share the dump's storage is a regular
// file, or a FIFO.
bool is_the_console(int fd)
{
    struct stat st, in;
    if (fstat(fd, &st) != 0)
        return false;
    if (isatty(fd))
        return true;
    if (S_ISFIFO(st.st_mode) && fstat(0, &in) == 0 && same_inode(st, in))
        return true;
    bool keeps = S_ISREG(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode);
    return keeps && (same_storage_as(st, fd, standard_output) || same_storage_as(st, fd, standard_error));
}

// The first open takes the file as the shell's `>` finds it, following
// links, and does nothing to it (O_PATH): a FIFO isn't waited on, a
// device isn't started.  A file that isn't there is created, write-only
// and without waiting, should a FIFO take its place meanwhile.
static int open_once(const char *path, bool *created)
{
    *created = false;
    int fd = open(path, O_PATH | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    *created = true;
    return open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
}

// How the dump's file is opened, by what it is: a FIFO without waiting
// for its reader (none fails at once, ENXIO), its writes then blocking as
// ever; a regular file or a block device for reading too, for the check
// pass, a block device alone (O_EXCL) so that nothing mounted or stacked
// on it writes there too; anything else write-only.  Never O_TRUNC: a
// longer file keeps what lies past the dump.
static int flags_for(const struct stat &st)
{
    if (S_ISFIFO(st.st_mode))
        return O_WRONLY | O_NONBLOCK;
    if (S_ISREG(st.st_mode))
        return O_RDWR;
    if (S_ISBLK(st.st_mode))
        return O_RDWR | O_EXCL;
    return O_WRONLY;
}

// The same inode again, through /proc/self/fd, so that no rename or
// link in between can put another file in its place.  Where /proc isn't
// mounted, by its name, without waiting on a FIFO that took the place;
// the caller then checks what it found.
static int open_again(int first, const char *path, int flags)
{
    char link[32];
    snprintf(link, sizeof link, "/proc/self/fd/%d", first);
    int fd = open(link, flags | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0 || errno != ENOENT || access("/proc/self/fd", F_OK) == 0)
        return fd;
    return open(path, flags | O_CLOEXEC | O_NOCTTY | ((flags & O_RDWR) ? 0 : O_NONBLOCK));
}

// Read-write where the file keeps what it is given; write-only where its
// mode refuses reading (0222), which is then dumped but not read back.
static int open_for_the_dump(int first, const char *path, const struct stat &st, bool created)
{
    int flags = flags_for(st);
    int fd = open_again(first, path, flags);
    if (fd >= 0 || errno != EACCES || !(flags & O_RDWR))
        return fd;
    if (created)
        return fcntl(first, F_DUPFD_CLOEXEC, 3);
    return open_again(first, path, (flags & ~O_RDWR) | O_WRONLY);
}

// What was opened is what the first open found, in type, device and
// inode; its writes then block as ever, and it stays off the standard
// descriptors, so that a closed console never writes into it.
static int settled(int fd, const struct stat &st)
{
    struct stat again;
    int flags = fcntl(fd, F_GETFL);
    int kept = -1;
    if (fstat(fd, &again) == 0 && (again.st_mode & S_IFMT) == (st.st_mode & S_IFMT) && same_inode(again, st) &&
        flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
        kept = fd > 2 ? fd : fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (kept != fd)
        close(fd);
    return kept;
}

// Whether a character device is a terminal, told without opening it:
// an open alone does something on some devices (a watchdog starts, a
// serial line raises its control lines).  The pseudo-terminals' slaves
// have no entry in sysfs; every other terminal is of its tty class.
// Without sysfs, the consoles' and serial lines' numbers tell.
static bool is_a_terminal(const struct stat &st)
{
    unsigned major_number = major(st.st_rdev);
    if (major_number >= 136 && major_number <= 143)
        return true;
    char path[64], link[256];
    snprintf(path, sizeof path, "/sys/dev/char/%u:%u/subsystem", major_number, minor(st.st_rdev));
    ssize_t n = readlink(path, link, sizeof link - 1);
    if (n < 0)
        return major_number == 4 || major_number == 5;
    link[n] = '\0';
    const char *last = strrchr(link, '/');
    return strcmp(last ? last + 1 : link, "tty") == 0;
}

// A character device that isn't storage is refused before it is opened
// for anything but a look: a terminal as the console, anything else (the
// screen's memory, /dev/random, a watchdog) as what it is.
static const char *character_device_refused(const struct stat &st)
{
    if (is_the_machines_memory(st))
        return "is the machine's memory";
    if (is_a_sink(st) || is_a_tape_or_printer(st))
        return 0;
    return is_a_terminal(st) ? "is the console itself" : "is not storage";
}

static const char *refused_before_the_open(int first, const struct stat &st)
{
    if (S_ISCHR(st.st_mode))
        return character_device_refused(st);
    if (on_the_kernels_file_system(first))
        return "is not storage";
    return 0;
}

file_opening file_open_for_output(const char *path, int *file, const char **refusal)
{
    *refusal = 0;
    bool created;
    int first = open_once(path, &created);
    if (first < 0)
        return file_cant_open;
    struct stat st;
    if (fstat(first, &st) != 0) {
        close(first);
        return file_cant_open;
    }
    *refusal = refused_before_the_open(first, st);
    int fd = -1;
    if (!*refusal) {
        fd = open_for_the_dump(first, path, st, created);
        if (fd < 0 && errno == EBUSY && S_ISBLK(st.st_mode))
            *refusal = "is in use";
    }
    int error = errno;
    close(first);
    if (*refusal)
        return file_refused;
    if (fd < 0 || (fd = settled(fd, st)) < 0) {
        errno = error;
        return file_cant_open;
    }
    if (is_the_console(fd)) {
        close(fd);
        *refusal = "is the console itself";
        return file_refused;
    }
    *file = fd;
    return file_opened;
}

bool file_write(int file, const void *bytes, uint16_t length)
{
    return write_whole(file, bytes, length);
}

// Only a file that isn't a regular one can't be synced at all (a pipe, a
// terminal, /dev/null); a regular file's every fsync failure may have
// lost the dump, EROFS from an aborted ext4 too.
static bool fsync_failed(int file)
{
    if (fsync(file) == 0)
        return false;
    int error = errno;
    struct stat st;
    if (fstat(file, &st) != 0 || S_ISREG(st.st_mode))
        return true;
    return error != EINVAL && error != EROFS && error != ENOTSUP;
}

// The file that file_sync put on its storage.  Nothing is written to it
// after that, and a second fsync would only flush the disk's cache again.
static int synced_file = -1;
static uint32_t synced_length;

// The read back takes the dump in stretches of a mebibyte, each in one
// pread in the common case, and hands the pages over from there: a read
// round the cache costs the disk's time to answer each request, which
// 8 KiB ones pay 512 times.  Aligned for O_DIRECT, and static: one file
// is read back in a run.
static const uint32_t stretch_size = 1 << 20;

alignas(4096) static char stretch_bytes[stretch_size];
static uint32_t stretch_first, stretch_held;  // the file's bytes held, from where

// Where a stretch failed to read, its pages are read one at a time, so
// that the page named is the first one that can't be read back whole.
static uint32_t page_by_page_until;

// The reads go round the kernel's cache (O_DIRECT), which may hold the
// pages as they were written even once the disk lost them, and keeps
// them for as long as another process maps them.  Where the file system
// refuses that, the dump's pages are dropped from the cache, which is
// all that is left.
static void read_from_the_storage(int file)
{
    int flags = fcntl(file, F_GETFL);
    if (flags >= 0 && fcntl(file, F_SETFL, flags | O_DIRECT) == 0)
        return;
    posix_fadvise(file, 0, synced_length, POSIX_FADV_DONTNEED);
}

// A file system that took O_DIRECT but refuses its reads (EINVAL) is read
// through the cache after all, dropped first.
static bool fell_back_from_direct(int file)
{
    int flags = fcntl(file, F_GETFL);
    if (flags < 0 || !(flags & O_DIRECT) || fcntl(file, F_SETFL, flags & ~O_DIRECT) != 0)
        return false;
    posix_fadvise(file, 0, synced_length, POSIX_FADV_DONTNEED);
    return true;
}

// Only what was opened for reading and keeps what it was given is read
// back.
file_synced file_sync(int file, uint32_t length)
{
    if (fsync_failed(file))
        return sync_failed;
    synced_file = file;
    synced_length = length;
    stretch_held = 0;
    page_by_page_until = 0;
    struct stat st;
    int flags = fcntl(file, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) != O_RDWR || fstat(file, &st) != 0 ||
        !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)))
        return synced;
    read_from_the_storage(file);
    return synced_to_read_back;
}

// Length bytes of the file from offset into the stretch: what was read
// is held even when the rest fails or the file ends first.  A partial
// read goes on with the rest and EINTR is retried.
static bool read_stretch(int file, uint32_t offset, uint32_t length)
{
    stretch_first = offset;
    stretch_held = 0;
    while (stretch_held < length) {
        ssize_t n = pread(file, stretch_bytes + stretch_held, length - stretch_held, offset + stretch_held);
        if (n < 0 && (errno == EINTR || (errno == EINVAL && fell_back_from_direct(file))))
            continue;
        if (n <= 0)
            return false;
        stretch_held += uint32_t(n);
    }
    return true;
}

static bool stretch_holds(uint32_t offset, uint16_t length)
{
    return offset >= stretch_first && offset - stretch_first + length <= stretch_held;
}

// As much of the dump from offset as a stretch takes, the page asked for
// at least; where a stretch failed before, that page alone.
static uint32_t stretch_length(uint32_t offset, uint16_t length)
{
    if (offset < page_by_page_until)
        return length;
    uint32_t rest = offset < synced_length ? synced_length - offset : 0;
    uint32_t want = rest < stretch_size ? rest : stretch_size;
    return want > length ? want : length;
}

// The page from the stretch that holds it, read first where none does.
// An end of file before length bytes is a failure.
bool file_read(int file, uint32_t offset, void *bytes, uint16_t length)
{
    if (!stretch_holds(offset, length)) {
        uint32_t want = stretch_length(offset, length);
        if (!read_stretch(file, offset, want) && want > length) {
            page_by_page_until = offset + want;
            if (!stretch_holds(offset, length))
                read_stretch(file, offset, length);
        }
        if (!stretch_holds(offset, length))
            return false;
    }
    memcpy(bytes, stretch_bytes + (offset - stretch_first), length);
    return true;
}

// fsync first, unless file_sync has, so that a clean end means the dump
// is on the disk.
bool file_close(int file)
{
    bool synced = file == synced_file || !fsync_failed(file);
    bool closed = close(file) == 0;
    return synced && closed;
}

// A signal ends the program as it ends any other, with a status of its own.
bool interrupt_requested()
{
    return false;
}
