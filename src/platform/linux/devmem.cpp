// cardsnap on a Linux PC with the card: real-mode memory through /dev/mem.

#include <string.h>

#include "../../platform.h"
#include "physmem.h"
#include "../posix/posix.h"

static uint32_t reached_address;
static volatile uint8_t *reached_bytes;

static volatile uint8_t *mapped(uint16_t segment, uint16_t offset)
{
    return reached_bytes + (uint32_t(segment) * 16 + offset - reached_address);
}

const char *memory_reach(uint16_t segment, uint16_t offset, uint16_t length)
{
    reached_address = uint32_t(segment) * 16 + offset;
    return physmem_map("/dev/mem", "/proc/iomem", reached_address, length, &reached_bytes);
}

void memory_store_byte(uint16_t segment, uint16_t offset, uint8_t value)
{
    *mapped(segment, offset) = value;
}

// Plain loads from the mapping: memcpy and memcmp read the card in
// their widest moves, and the page then goes to write(2) from the copy.
void memory_read(uint16_t segment, uint16_t offset, void *bytes, uint16_t length)
{
    memcpy(bytes, const_cast<const uint8_t *>(mapped(segment, offset)), length);
}

bool memory_equal(uint16_t segment, uint16_t offset, const void *bytes, uint16_t length)
{
    return memcmp(const_cast<const uint8_t *>(mapped(segment, offset)), bytes, length) == 0;
}

int main(int argc, char **argv)
{
    cardsnap_main(argc, argv);
}
