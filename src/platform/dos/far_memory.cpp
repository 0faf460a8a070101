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

// DOS reads the page from DS:DX itself, so DS is the window's segment for
// the call: no copy into the program.  A short count means a full disk.
// CX=0 would cut the file off here, so nothing is asked for nothing.
bool file_write_memory(int file, uint16_t segment, uint16_t offset, uint16_t length)
{
    if (length == 0)
        return true;
    uint16_t ax = 0x4000;
    bool failed;
    asm volatile("pushw %%ds\n\t"
                 "mov %w[segment], %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 : "=@ccc"(failed), "+a"(ax)
                 : "b"(uint16_t(file)), "c"(length), "d"(offset), [segment] "S"(segment)
                 : "memory");
    return !failed && ax == length;
}
