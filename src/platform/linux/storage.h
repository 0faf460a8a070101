// Whether what is written to one file can reach the other's bytes, on
// Linux, for the console and the dump.
#ifndef CARDSNAP_LINUX_STORAGE_H
#define CARDSNAP_LINUX_STORAGE_H

#include <sys/stat.h>

// True when the two files, each with its stat and a descriptor held on it
// (or -1), share storage: the same inode, overlapping stretches of one
// disk or file, or a file system that stands over the other's storage.
// A stack that can't be read counts as over anything.
bool same_storage(const struct stat &a, int a_fd, const struct stat &b, int b_fd);

#endif
