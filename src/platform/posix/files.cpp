// The console, the output file and the process's end, on Linux: the
// platform's first group, which both Linux programs share.

#include "files.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "../../platform.h"
#include "../../status.h"

// A closed standard descriptor would be the next one open(2) hands out,
// and the console's text would go into that file.  A reader that goes
// away must not end the dump: the console is only a display.  A size
// limit must not end it either: the page that doesn't fit is a failed
// write, with its own status, and the pages before it stay whole.
void prepare_console()
{
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            open("/dev/null", O_RDWR);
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

// The same file, pipe or socket: one inode.  The same block device, by
// whichever node: one device number, and the same blocks underneath.
static bool same_place(const struct stat &a, int fd)
{
    struct stat b;
    if (fstat(fd, &b) != 0)
        return false;
    if (S_ISBLK(a.st_mode))
        return S_ISBLK(b.st_mode) && a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The console's text would land in the dump, or the dump on the console's
// reader, or, through standard input's pipe, back into the program.  A
// character device (/dev/null, a terminal) keeps no dump to spoil.  This
// also catches a file that took the place of a closed standard descriptor
// where /dev/null could not.
static bool is_the_console(const struct stat &st)
{
    bool stream = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
    if (stream && same_place(st, 0))
        return true;
    bool keeps = S_ISREG(st.st_mode) || S_ISBLK(st.st_mode) || stream;
    return keeps && (same_place(st, standard_output) || same_place(st, standard_error));
}

// /dev/mem, /dev/kmem and /dev/port, by whatever name: the dump would be
// written over the running machine's memory or its I/O ports.
static bool is_the_machines_memory(const struct stat &st)
{
    if (!S_ISCHR(st.st_mode) || major(st.st_rdev) != 1)
        return false;
    unsigned minor_number = minor(st.st_rdev);
    return minor_number == 1 || minor_number == 2 || minor_number == 4;
}

static void print_to_standard_error(const char *text)
{
    write_whole(standard_error, text, strlen(text));
}

// These refusals are this platform's own, so their text is given here;
// nothing has been written to the file.
[[noreturn]] static void refuse(int file, const char *path, const char *what_it_is)
{
    close(file);
    print_to_standard_error("cardsnap: '");
    print_to_standard_error(path);
    print_to_standard_error(what_it_is);
    process_exit(status_open_failed);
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

// No O_TRUNC: a longer file keeps what lies past the dump.  O_NONBLOCK
// for the open alone, so that a FIFO with no reader fails at once
// (ENXIO) instead of waiting for one; the writes then block as ever.
int file_open_for_output(const char *path)
{
    int file = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (file < 0)
        return -1;
    struct stat st;
    if (fstat(file, &st) == 0) {
        if (is_the_machines_memory(st))
            refuse(file, path, "' is the machine's memory.\n");
        if (is_the_console(st))
            refuse(file, path, "' is the console itself.\n");
        file = readable_where_allowed(file, path, st);
    }
    int flags = fcntl(file, F_GETFL);
    if (flags < 0 || fcntl(file, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(file);
        return -1;
    }
    return file;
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

// Only what was opened for reading and keeps what it was given is read
// back.  The dump's pages are dropped from the cache once they are on the
// disk, so that the reads come from the disk and not from the copies the
// kernel kept of the writes.
file_synced file_sync(int file, uint32_t length)
{
    if (fsync_failed(file))
        return sync_failed;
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

// fsync first, so that a clean end means the dump is on the disk.
bool file_close(int file)
{
    bool synced = !fsync_failed(file);
    bool closed = close(file) == 0;
    return synced && closed;
}

// A signal ends the program as it ends any other, with a status of its own.
bool interrupt_requested()
{
    return false;
}

void process_exit(int status)
{
    _exit(status);
}
