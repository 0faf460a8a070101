// The console, the output file and the process's end, on Linux.

#include "posix.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../../platform.h"

// A closed standard descriptor would be the next one open(2) hands out,
// and the console's text would go into that file.  A reader that goes
// away must not end the dump: the console is only a display.  A file
// size limit (ulimit -f) is a disk that is full for this process: the
// write that meets it fails, and the dump ends as on a full disk, with
// its message, the file synced and closed, not killed by SIGXFSZ.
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

static bool same_file(const struct stat &a, int fd)
{
    struct stat b;
    return fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The console's text would land in the dump, or the dump on the console's
// reader.  A device (/dev/null, a terminal) keeps no dump to spoil.  This
// also catches a file that took the place of a closed standard descriptor
// where /dev/null could not.
static bool is_the_console(int file)
{
    struct stat st;
    if (fstat(file, &st) != 0)
        return false;
    bool shared = S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
    return shared && (same_file(st, standard_output) || same_file(st, standard_error));
}

// No O_TRUNC: a longer file keeps what lies past the dump.
int file_open_for_output(const char *path)
{
    int file = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (file >= 0 && is_the_console(file)) {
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
