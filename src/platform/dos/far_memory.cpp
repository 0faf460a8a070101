// Real-mode memory: any segment:offset in the first megabyte is there
// to be stored into and read, with no mapping.

#include "../../platform.h"

const char *memory_reach(uint16_t, uint16_t, uint16_t)
{
    return 0;
}

// ES is borrowed for the one store and given back: the compiler's own
// string instructions expect it to equal DS.
void memory_store_byte(uint16_t segment, uint16_t offset, uint8_t value)
{
    asm volatile("pushw %%es\n\t"
                 "mov %w0, %%es\n\t"
                 "movb %b2, %%es:(%1)\n\t"
                 "popw %%es"
                 :
                 : "r"(segment), "r"(uint32_t(offset)), "q"(value)
                 : "memory");
}
