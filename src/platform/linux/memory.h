// The card's memory through a memory device such as /dev/mem.
#ifndef CARDSNAP_LINUX_MEMORY_H
#define CARDSNAP_LINUX_MEMORY_H

#include <stdint.h>

// memory_reach, through device (as /dev/mem) after checking against the
// memory map iomem (as /proc/iomem) that none of the bytes is system RAM:
// on 0 they are mapped, shared, for memory_store_byte, memory_read and
// memory_equal.  memory_reach itself asks /dev/mem and /proc/iomem; the
// tests point these at regular files that stand in for them.
const char *memory_reach_through(const char *device, const char *iomem, uint32_t address,
                                 uint16_t length);

#endif
