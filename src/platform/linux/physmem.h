// Physical memory below 1 MiB through a memory device such as /dev/mem.
#ifndef CARDSNAP_PHYSMEM_H
#define CARDSNAP_PHYSMEM_H

#include <stdint.h>

// Maps, shared, the length bytes from physical address through device,
// after checking against the memory map iomem (as /proc/iomem) that none
// of them is system RAM.  Returns 0 and sets *bytes, or a short reason
// for the user.
const char *physmem_map(const char *device, const char *iomem, uint32_t address,
                        uint32_t length, volatile uint8_t **bytes);

#endif
