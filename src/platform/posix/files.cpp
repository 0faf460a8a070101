// The console and the output file, on Linux: the platform's first group,
// which both Linux programs share, but for the process's end, which each
// has beside its main.

#include "files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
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

// A closed standard descriptor would be the next one open(2) hands out,
// and the console's text would go into that file.  A standard descriptor
// on the machine's memory or its ports would put the console's text over
// the memory or out to the ports, so it counts as closed: all get
// /dev/null before anything is written.  A reader that goes away
// must not end the dump: the console is only a display.  A size limit
// must not end it either: the page that doesn't fit is a failed write,
// with its own status, and the pages before it stay whole.
void prepare_console()
{
    for (int fd = 0; fd <= 2; fd++) {
        struct stat st;
        bool closed = fstat(fd, &st) != 0 && errno == EBADF;
        if (closed || is_the_machines_memory(st))
            put_null_at(fd);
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

// Where a file keeps its bytes: an inode (a file, a FIFO, the file under
// a loop device), or a stretch of a whole disk, in 512-byte sectors.
struct storage {
    bool disk;
    dev_t device;  // the inode's st_dev, or the whole disk's number
    ino_t inode;
    unsigned long long first, last;  // the disk's sectors
};

// The text of one of a block device's sysfs files, its line end dropped.
static bool read_sysfs(dev_t device, const char *name, char *text, size_t size)
{
    char path[64];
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

// A partition is a stretch of its whole disk (its parent in sysfs); a
// loop device keeps its bytes in its backing file, which may be a block
// device in turn.  What sysfs doesn't tell stays as it is: the device's
// own number stands for its blocks.
static storage storage_of(const struct stat &st, unsigned depth = 0)
{
    if (!S_ISBLK(st.st_mode))
        return {false, st.st_dev, st.st_ino, 0, 0};
    storage place = {true, st.st_rdev, 0, 0, ~0ull};
    char partition[32], start[32], size[32], disk[32];
    unsigned disk_major, disk_minor;
    if (read_sysfs(st.st_rdev, "partition", partition, sizeof partition) &&
        read_sysfs(st.st_rdev, "start", start, sizeof start) &&
        read_sysfs(st.st_rdev, "size", size, sizeof size) &&
        read_sysfs(st.st_rdev, "../dev", disk, sizeof disk) &&
        sscanf(disk, "%u:%u", &disk_major, &disk_minor) == 2 && strtoull(size, 0, 10) > 0) {
        place.device = makedev(disk_major, disk_minor);
        place.first = strtoull(start, 0, 10);
        place.last = place.first + strtoull(size, 0, 10) - 1;
    }
    char backing_file[PATH_MAX];
    struct stat backing;
    if (depth < 8 && read_sysfs(place.device, "loop/backing_file", backing_file, sizeof backing_file) &&
        stat(backing_file, &backing) == 0)
        return storage_of(backing, depth + 1);
    return place;
}

// Whether what is written to one file can reach the other's bytes: the
// same inode (the same file or FIFO, a loop device and its backing file,
// two loop devices over one file), or overlapping stretches of one whole
// disk (one block device by two nodes, a partition and its disk).
static bool same_storage(const struct stat &a, const struct stat &b)
{
    storage one = storage_of(a), other = storage_of(b);
    if (one.disk != other.disk || one.device != other.device)
        return false;
    if (one.disk)
        return one.first <= other.last && other.first <= one.last;
    return one.inode == other.inode;
}

static bool same_storage_as(const struct stat &st, int fd)
{
    struct stat other;
    return fstat(fd, &other) == 0 && same_storage(st, other);
}

// The console's text would land in the dump, or the dump on the console's
// reader, or, through standard input's FIFO, back into the program.  A
// terminal would show the card's bytes, as CON would on DOS.  Any other
// character device (/dev/null) keeps no dump to spoil.  This also
// catches a file that took the place of a closed standard descriptor
// where /dev/null could not.  open(2) never gives a socket (ENXIO).
bool is_the_console(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    if (isatty(fd))
        return true;
    if (S_ISFIFO(st.st_mode) && same_storage_as(st, 0))
        return true;
    bool keeps = S_ISREG(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode);
    return keeps && (same_storage_as(st, standard_output) || same_storage_as(st, standard_error));
}

// The shell's `>` without O_TRUNC, so that a longer file keeps what lies
// past the dump, and so that an empty drive fails here and a lease is
// waited for.  A FIFO alone is opened non-blocking (stat says it is one,
// fstat that it was one that was opened): with no reader it fails at once
// (ENXIO) rather than waiting for one; its writes then block as ever.
static int open_for_the_dump(const char *path)
{
    struct stat st;
    bool fifo = stat(path, &st) == 0 && S_ISFIFO(st.st_mode);
    int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | (fifo ? O_NONBLOCK : 0), 0666);
    if (fd < 0 || !fifo)
        return fd;
    int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The check pass reads the dump back through the handle, so a file that
// keeps what it is given (a regular file, a block device) is held for
// reading and writing, when its mode allows reading; one whose mode
// refuses it (0222) stays write-only, and is dumped as before but not
// read back.  The first open shows what the file is, so that a FIFO is
// never opened for reading: it would then never lack a reader.  The
// second open goes by the path, and counts only when it finds the same
// file again.
static int readable_where_allowed(int file, const char *path, const struct stat &st)
{
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode))
        return file;
    int both = open(path, O_RDWR | O_CLOEXEC);
    if (both < 0)
        return file;
    struct stat again;
    if (fstat(both, &again) != 0 || again.st_dev != st.st_dev || again.st_ino != st.st_ino) {
        close(both);
        return file;
    }
    close(file);
    return both;
}

const char *file_open_for_output(const char *path, int *file)
{
    int fd = open_for_the_dump(path);
    if (fd < 0)
        return reason_cant_open;
    struct stat st;
    bool known = fstat(fd, &st) == 0;
    const char *refusal = 0;
    if (known && is_the_machines_memory(st))
        refusal = "is the machine's memory";
    else if (is_the_console(fd))
        refusal = "is the console itself";
    if (refusal) {
        close(fd);
        return refusal;
    }
    *file = known ? readable_where_allowed(fd, path, st) : fd;
    return 0;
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

// Only what was opened for reading and keeps what it was given is read
// back.  The dump's pages are dropped from the cache once they are on the
// disk, so that the reads come from the disk and not from the copies the
// kernel kept of the writes.
file_synced file_sync(int file, uint32_t length)
{
    if (fsync_failed(file))
        return sync_failed;
    synced_file = file;
    struct stat st;
    int flags = fcntl(file, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) != O_RDWR || fstat(file, &st) != 0 ||
        !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)))
        return synced;
    posix_fadvise(file, 0, length, POSIX_FADV_DONTNEED);
    return synced_to_read_back;
}

// One pread in the common case; a partial read goes on with the rest and
// EINTR is retried.  An end of file before length bytes is a failure.
bool file_read(int file, uint32_t offset, void *bytes, uint16_t length)
{
    char *next = static_cast<char *>(bytes);
    while (length > 0) {
        ssize_t n = pread(file, next, length, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        next += n;
        offset += uint32_t(n);
        length = uint16_t(length - n);
    }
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
