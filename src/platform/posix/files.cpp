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

static const char the_console[] = "is the console itself";
static const char the_machines_memory[] = "is the machine's memory";

// What the opened file is, when the dump must not go to it.
static const char *refusal_for(int file)
{
    struct stat st;
    if (fstat(file, &st) != 0)
        return 0;
    if (is_the_machines_memory(st))
        return the_machines_memory;
    if (is_the_console(st))
        return the_console;
    return 0;
}

// No O_TRUNC: a longer file keeps what lies past the dump.  O_NONBLOCK
// for the open alone, so that a FIFO with no reader fails at once
// (ENXIO) instead of waiting for one; the writes then block as ever.
const char *file_open_for_output(const char *path, int *file)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return reason_cant_open;
    if (const char *refusal = refusal_for(fd)) {
        close(fd);
        return refusal;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return reason_cant_open;
    }
    *file = fd;
    return 0;
}

bool file_write(int file, const void *bytes, uint16_t length)
{
    return write_whole(file, bytes, length);
}

// Only a file that isn't a regular one can't be synced at all (a pipe, a
// terminal, /dev/null); a regular file's every fsync failure may have
// lost the dump, EROFS from an aborted ext4 too.
static bool sync_failed(int file)
{
    if (fsync(file) == 0)
        return false;
    int error = errno;
    struct stat st;
    if (fstat(file, &st) != 0 || S_ISREG(st.st_mode))
        return true;
    return error != EINVAL && error != EROFS && error != ENOTSUP;
}

// fsync first, so that a clean end means the dump is on the disk.
bool file_close(int file)
{
    bool synced = !sync_failed(file);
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
