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
//   FAULT_DEVICE=b:7:200 with FAULT_DEVICE_FILES=path,path
//                          fstat shows each of those files as that block
//                          (b) or character (c) device, as two nodes of
//                          one device would be shown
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
    return next<int (*)(const char *, int, ...)>("open")(path, flags, mode);
}

extern "C" int close(int fd)
{
    bool faulty = is_faulty(fd, "FAULT_CLOSE_EIO");
    int result = next<int (*)(int)>("close")(fd);
    if (faulty) {
        errno = EIO;
        return -1;
    }
    return result;
}

extern "C" ssize_t write(int fd, const void *bytes, size_t length)
{
    static unsigned calls;
    if (is_faulty(fd, "FAULT_FULL")) {
        errno = ENOSPC;
        return -1;
    }
    if (is_faulty(fd, "FAULT_SHORT_WRITES")) {
        if (calls++ % 2 == 0) {
            errno = EINTR;
            return -1;
        }
        if (length > 1000)
            length = 1000;
    }
    return next<ssize_t (*)(int, const void *, size_t)>("write")(fd, bytes, length);
}
