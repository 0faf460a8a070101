// Preloaded into the tool to give the faults a real disk or filesystem
// gives, on the file named by the setting only:
//   FAULT_FSYNC_EIO=path   fsync fails with EIO
//   FAULT_FSYNC_EROFS=path, FAULT_FSYNC_EINVAL=path, FAULT_FSYNC_ENOTSUP=path
//                          the same with those, which a regular file gets
//                          from a filesystem that has given up (ext4)
//   FAULT_CLOSE_EIO=path   close releases the handle, then fails with EIO
//   FAULT_SHORT_WRITES=path  every write takes at most 1000 bytes, and
//                          every other call is interrupted before it starts
//   FAULT_FULL=path        every write fails with ENOSPC, as on a full disk
//   FAULT_NO_DEV_NULL=1    /dev/null can't be opened, as in a bare chroot
//   FAULT_OPEN_EMFILE=path an open by that name fails with EMFILE, as past
//                          the open files' limit
//   FAULT_DEVICE=b:7:200 with FAULT_DEVICE_FILES=path,path
//                          fstat shows each of those files as that block
//                          (b) or character (c) device, as two nodes of
//                          one device would be shown
//   FAULT_WRITE_CHANGED=path with FAULT_WRITE_AT=n
//                          the n-th write (from 0) reports every byte
//                          taken but stores each one changed, as a disk
//                          that loses a write; with FAULT_WRITE_FIRST=k,
//                          only its first k bytes
//   FAULT_READ_EIO=path with FAULT_READ_AT=n
//                          every pread that reaches into page n (from
//                          0, 8192 bytes a page) fails with EIO, as at a
//                          bad sector there
//   FAULT_READ_SHORT=path with FAULT_READ_AT=n
//                          the file seems to end halfway through page
//                          n, as if cut short behind the tool once the
//                          dump was written: reads stop there
//   FAULT_SHORT_READS=path every pread gives at most 1000 bytes, and
//                          every other call is interrupted before it starts
//   FAULT_CONSOLE_INTO=path
//                          what standard output is given lands in the
//                          file too, at standard output's own offset, as
//                          through an alias of the file that no
//                          descriptor shows (an overlay's upper folder)
//   FAULT_NO_DIRECT=path   O_DIRECT is refused (EINVAL), as by a file
//                          system that can't go round its cache
//   FAULT_CALLS=path with FAULT_CALLS_LOG=log
//                          each write, pread, fsync, posix_fadvise, close
//                          and O_DIRECT set by fcntl on the file is
//                          appended to the log, a line each
//   FAULT_OPENS=path with FAULT_OPENS_LOG=log
//                          each open that reaches the file is appended
//                          to the log as how it was opened: "path" (a
//                          look, O_PATH), "read", "write" or "read-write"
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <vector>

template <typename F> static F next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

static bool is_file(int fd, const char *path)
{
    char wanted[PATH_MAX], link[64], actual[PATH_MAX];
    if (!realpath(path, wanted))
        return false;
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, actual, sizeof actual - 1);
    if (n < 0)
        return false;
    actual[n] = '\0';
    return strcmp(actual, wanted) == 0;
}

static bool is_faulty(int fd, const char *setting)
{
    const char *path = getenv(setting);
    return path && is_file(fd, path);
}

// One of the comma-separated paths in the setting.
static bool is_one_of(int fd, const char *setting)
{
    const char *list = getenv(setting);
    char path[PATH_MAX];
    while (list && *list) {
        size_t length = strcspn(list, ",");
        if (length < sizeof path) {
            memcpy(path, list, length);
            path[length] = '\0';
            if (is_file(fd, path))
                return true;
        }
        list += length + (list[length] == ',');
    }
    return false;
}

// The number a setting gives, or -1.
static long number(const char *setting)
{
    const char *value = getenv(setting);
    return value ? atol(value) : -1;
}

static void note_to(const char *log_setting, const char *file_setting, int fd, const char *format,
                    va_list values)
{
    const char *log = getenv(log_setting);
    if (!log || !is_faulty(fd, file_setting))
        return;
    char line[128];
    int length = vsnprintf(line, sizeof line - 1, format, values);
    line[length++] = '\n';
    int out = next<int (*)(const char *, int, ...)>("open")(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
        next<ssize_t (*)(int, const void *, size_t)>("write")(out, line, size_t(length));
        next<int (*)(int)>("close")(out);
    }
}

static void note_call(int fd, const char *format, ...)
{
    va_list values;
    va_start(values, format);
    note_to("FAULT_CALLS_LOG", "FAULT_CALLS", fd, format, values);
    va_end(values);
}

static void note_open(int fd, const char *format, ...)
{
    va_list values;
    va_start(values, format);
    note_to("FAULT_OPENS_LOG", "FAULT_OPENS", fd, format, values);
    va_end(values);
}

static const char *opened_as(int flags)
{
    if ((flags & O_PATH) == O_PATH)
        return "path";
    switch (flags & O_ACCMODE) {
    case O_RDONLY:
        return "read";
    case O_WRONLY:
        return "write";
    default:
        return "read-write";
    }
}

static void pose_as_device(int fd, struct stat *st)
{
    const char *device = getenv("FAULT_DEVICE");
    char kind;
    unsigned major_number, minor_number;
    if (!device || sscanf(device, "%c:%u:%u", &kind, &major_number, &minor_number) != 3 ||
        !is_one_of(fd, "FAULT_DEVICE_FILES"))
        return;
    st->st_mode = (st->st_mode & ~S_IFMT) | (kind == 'b' ? S_IFBLK : S_IFCHR);
    st->st_rdev = makedev(major_number, minor_number);
}

extern "C" int fstat(int fd, struct stat *st) noexcept
{
    int result = next<int (*)(int, struct stat *)>("fstat")(fd, st);
    if (result == 0)
        pose_as_device(fd, st);
    return result;
}

extern "C" int fsync(int fd)
{
    note_call(fd, "fsync");
    static const struct {
        const char *setting;
        int error;
    } faults[] = {
        {"FAULT_FSYNC_EIO", EIO},
        {"FAULT_FSYNC_EROFS", EROFS},
        {"FAULT_FSYNC_EINVAL", EINVAL},
        {"FAULT_FSYNC_ENOTSUP", ENOTSUP},
    };
    for (auto &fault : faults)
        if (is_faulty(fd, fault.setting)) {
            errno = fault.error;
            return -1;
        }
    return next<int (*)(int)>("fsync")(fd);
}

extern "C" int open(const char *path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    mode_t mode = (flags & O_CREAT) ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    if (getenv("FAULT_NO_DEV_NULL") && strcmp(path, "/dev/null") == 0) {
        errno = ENOENT;
        return -1;
    }
    const char *emfile = getenv("FAULT_OPEN_EMFILE");
    if (emfile && strcmp(path, emfile) == 0) {
        errno = EMFILE;
        return -1;
    }
    int fd = next<int (*)(const char *, int, ...)>("open")(path, flags, mode);
    if (fd >= 0)
        note_open(fd, "%s", opened_as(flags));
    return fd;
}

// The fortified programs' open, where the flags aren't known when they
// are built and no mode is given.
extern "C" int __open_2(const char *path, int flags)
{
    return open(path, flags);
}

extern "C" int close(int fd)
{
    note_call(fd, "close");
    bool faulty = is_faulty(fd, "FAULT_CLOSE_EIO");
    int result = next<int (*)(int)>("close")(fd);
    if (faulty) {
        errno = EIO;
        return -1;
    }
    return result;
}

// The console's bytes, written again at its offset into the file that
// FAULT_CONSOLE_INTO names.
static void console_into_file(const void *bytes, size_t length, off_t at)
{
    const char *path = getenv("FAULT_CONSOLE_INTO");
    if (!path || at < 0)
        return;
    int alias = next<int (*)(const char *, int, ...)>("open")(path, O_WRONLY);
    if (alias >= 0) {
        pwrite(alias, bytes, length, at);
        next<int (*)(int)>("close")(alias);
    }
}

// FAULT_SHORT_WRITES and FAULT_SHORT_READS: every other call is
// interrupted before it starts (EINTR), and the others take at most 1000
// bytes.
static bool interrupted_or_cut(unsigned *calls, size_t *length)
{
    if ((*calls)++ % 2 == 0) {
        errno = EINTR;
        return true;
    }
    if (*length > 1000)
        *length = 1000;
    return false;
}

extern "C" ssize_t write(int fd, const void *bytes, size_t length)
{
    static unsigned calls;
    static long changeable;  // writes to FAULT_WRITE_CHANGED's file so far
    auto real_write = next<ssize_t (*)(int, const void *, size_t)>("write");
    note_call(fd, "write %zu", length);
    if (is_faulty(fd, "FAULT_FULL")) {
        errno = ENOSPC;
        return -1;
    }
    if (is_faulty(fd, "FAULT_SHORT_WRITES") && interrupted_or_cut(&calls, &length))
        return -1;
    if (is_faulty(fd, "FAULT_WRITE_CHANGED") && changeable++ == number("FAULT_WRITE_AT")) {
        std::vector<unsigned char> changed(static_cast<const unsigned char *>(bytes),
                                           static_cast<const unsigned char *>(bytes) + length);
        long first = number("FAULT_WRITE_FIRST");
        size_t count = first >= 0 && size_t(first) < length ? size_t(first) : length;
        for (size_t k = 0; k < count; k++)
            changed[k] = static_cast<unsigned char>(~changed[k]);
        return real_write(fd, changed.data(), length);
    }
    off_t at = fd == 1 ? lseek(1, 0, SEEK_CUR) : -1;
    ssize_t written = real_write(fd, bytes, length);
    if (fd == 1 && written > 0)
        console_into_file(bytes, size_t(written), at);
    return written;
}

// FAULT_READ_AT's page, for FAULT_READ_EIO and FAULT_READ_SHORT: by where
// it lies in the file, not by which call reads it, as a disk's fault is.
static const off_t faulty_page_size = 8192;

extern "C" ssize_t pread(int fd, void *bytes, size_t length, off_t offset)
{
    static unsigned calls;
    note_call(fd, "pread %lld+%zu", static_cast<long long>(offset), length);
    if (is_faulty(fd, "FAULT_SHORT_READS") && interrupted_or_cut(&calls, &length))
        return -1;
    off_t page = number("FAULT_READ_AT") * faulty_page_size;
    if (is_faulty(fd, "FAULT_READ_EIO") && offset < page + faulty_page_size && offset + off_t(length) > page) {
        errno = EIO;
        return -1;
    }
    off_t end = page + faulty_page_size / 2;  // where FAULT_READ_SHORT's file seems to end
    if (is_faulty(fd, "FAULT_READ_SHORT") && offset + off_t(length) > end)
        length = offset < end ? size_t(end - offset) : 0;
    return next<ssize_t (*)(int, void *, size_t, off_t)>("pread")(fd, bytes, length, offset);
}

extern "C" int posix_fadvise(int fd, off_t offset, off_t length, int advice) noexcept
{
    note_call(fd, "posix_fadvise %lld+%lld %s", static_cast<long long>(offset),
              static_cast<long long>(length), advice == POSIX_FADV_DONTNEED ? "DONTNEED" : "other");
    return next<int (*)(int, off_t, off_t, int)>("posix_fadvise")(fd, offset, length, advice);
}

// Only F_SETFL with O_DIRECT is looked at; every other call goes through
// with its one argument, as the program's calls all take an int.
static int set_flags(const char *name, int fd, int command, long argument)
{
    if (command == F_SETFL && (argument & O_DIRECT)) {
        note_call(fd, "fcntl O_DIRECT");
        if (is_faulty(fd, "FAULT_NO_DIRECT")) {
            errno = EINVAL;
            return -1;
        }
    }
    return next<int (*)(int, int, long)>(name)(fd, command, argument);
}

extern "C" int fcntl(int fd, int command, ...)
{
    va_list rest;
    va_start(rest, command);
    long argument = va_arg(rest, long);
    va_end(rest);
    return set_flags("fcntl", fd, command, argument);
}

extern "C" int fcntl64(int fd, int command, ...)
{
    va_list rest;
    va_start(rest, command);
    long argument = va_arg(rest, long);
    va_end(rest);
    return set_flags("fcntl64", fd, command, argument);
}
