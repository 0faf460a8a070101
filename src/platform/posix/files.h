// What the Linux programs share beyond the platform interface.
#ifndef CARDSNAP_POSIX_FILES_H
#define CARDSNAP_POSIX_FILES_H

#include <stddef.h>

// First in main, before anything is opened: closed standard descriptors
// are opened on /dev/null, and SIGPIPE and SIGXFSZ are ignored.
void prepare_console();

// One write(2) in the common case; a partial write goes on with the rest
// and EINTR is retried.  False on an error, with errno set.
bool write_whole(int fd, const void *bytes, size_t length);

#endif
