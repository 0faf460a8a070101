// cardsnap on a Linux PC with the card: real-mode memory through /dev/mem.

#include "../../platform.h"
#include "physmem.h"
#include "posix.h"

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

// The mapped window goes to write(2) as it is: the kernel reads the card.
bool file_write_memory(int file, uint16_t segment, uint16_t offset, uint16_t length)
{
    return write_whole(file, const_cast<const uint8_t *>(mapped(segment, offset)), length);
}

int main(int argc, char **argv)
{
    prepare_console();
    cardsnap_main(argc, argv);
}
