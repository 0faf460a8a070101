// What the Linux programs share beyond the platform interface.
#ifndef CARDSNAP_LINUX_FILES_H
#define CARDSNAP_LINUX_FILES_H

#include <stddef.h>

// First in main, before anything is opened or written: standard
// descriptors that are closed, or on the machine's memory or its ports,
// are opened on /dev/null; SIGPIPE and SIGXFSZ are ignored.
void prepare_console();

// True when what is written to fd could reach the console or its reader,
// or come back through standard input: the same storage as standard
// output or error, the same FIFO as standard input, or a terminal.
bool is_the_console(int fd);

// One write(2) in the common case; a partial write goes on with the rest
// and EINTR is retried.  False on an error, with errno set.
bool write_whole(int fd, const void *bytes, size_t length);

#endif
