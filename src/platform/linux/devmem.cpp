// cardsnap on a Linux PC with the card: the first megabyte through /dev/mem.

#include <string.h>

#include "../../platform.h"
#include "physmem.h"
#include "../posix/posix.h"

static uint32_t reached_address;
static volatile uint8_t *reached_bytes;

static volatile uint8_t *mapped(uint32_t address)
{
    return reached_bytes + (address - reached_address);
}

const char *memory_reach(uint32_t address, uint16_t length)
{
    reached_address = address;
    return physmem_map("/dev/mem", "/proc/iomem", address, length, &reached_bytes);
}

void memory_store_byte(uint32_t address, uint8_t value)
{
    *mapped(address) = value;
}

// Plain loads from the mapping: memcpy and memcmp read the card in
// their widest moves, and the page then goes to write(2) from the copy.
void memory_read(uint32_t address, void *bytes, uint16_t length)
{
    memcpy(bytes, const_cast<const uint8_t *>(mapped(address)), length);
}

bool memory_equal(uint32_t address, const void *bytes, uint16_t length)
{
    return memcmp(const_cast<const uint8_t *>(mapped(address)), bytes, length) == 0;
}

int main(int argc, char **argv)
{
    prepare_console();
    cardsnap_main(argc, argv);
}
