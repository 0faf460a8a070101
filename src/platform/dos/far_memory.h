// Far memory on MS-DOS: what DOS and its drivers keep in the first
// megabyte, read where DOS points to it, by segment:offset.
#ifndef CARDSNAP_DOS_FAR_MEMORY_H
#define CARDSNAP_DOS_FAR_MEMORY_H

#include "../../platform.h"

// Copies the length bytes (even) at segment:offset into bytes, through
// memory_read, which a test can give a made-up first megabyte.
inline void far_read(uint16_t segment, uint16_t offset, void *bytes, uint16_t length)
{
    memory_read(uint32_t(segment) * 16 + offset, bytes, length);
}

#endif
