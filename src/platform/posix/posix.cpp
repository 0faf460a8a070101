// The console, the output file and the process's end, on Linux.

#include "posix.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "../../platform.h"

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

// No O_TRUNC: a longer file keeps what lies past the dump.
int file_open_for_output(const char *path)
{
    return open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
}

bool file_write(int file, const void *bytes, uint16_t length)
{
    return write_whole(file, bytes, length);
}

// A pipe or a device can't be synced, and has nothing to lose by it.
static bool sync_failed(int file)
{
    return fsync(file) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP;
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
