// Real-mode memory: any place in the first megabyte is there to be
// stored into and read, with no mapping.  Whether it may be is
// memory_reach's question (reach.cpp), asked before the first store.

#include "../../platform.h"

// The one place that a physical address becomes a segment and an
// offset (far_memory.h has the way back): the offset below 16, so that
// the bytes from it on, up to 64 KiB less 16, lie in the one segment.
struct far_place {
    uint16_t segment, offset;
};

static far_place far(uint32_t address)
{
    return {uint16_t(address >> 4), uint16_t(address & 15)};
}

// DS is borrowed for the copy and the compare and given back; ES is the
// program's own.  One string instruction each, over words: the
// processor's fastest plain way through 8 KiB.
void memory_read(uint32_t address, void *bytes, uint16_t length)
{
    far_place from = far(address);
    uint16_t words = length / 2;
    asm volatile("pushw %%ds\n\t"
                 "mov %w[segment], %%ds\n\t"
                 "rep movsw\n\t"
                 "popw %%ds"
                 : "+S"(from.offset), "+D"(bytes), "+c"(words)
                 : [segment] "r"(from.segment)
                 : "memory");
}

// CMP of CX with itself sets ZF first: nothing to compare is equal.
bool memory_equal(uint32_t address, const void *bytes, uint16_t length)
{
    far_place at = far(address);
    uint16_t words = length / 2;
    bool equal;
    asm volatile("pushw %%ds\n\t"
                 "mov %w[segment], %%ds\n\t"
                 "cmp %%cx, %%cx\n\t"
                 "repe cmpsw\n\t"
                 "popw %%ds"
                 : "=@ccz"(equal), "+S"(at.offset), "+D"(bytes), "+c"(words)
                 : [segment] "r"(at.segment)
                 : "memory");
    return equal;
}

// ES is borrowed for the one store and given back: the compiler's own
// string instructions expect it to equal DS.
void memory_store_byte(uint32_t address, uint8_t value)
{
    far_place at = far(address);
    asm volatile("pushw %%es\n\t"
                 "mov %w0, %%es\n\t"
                 "movb %b2, %%es:(%1)\n\t"
                 "popw %%es"
                 :
                 : "r"(at.segment), "r"(uint32_t(at.offset)), "q"(value)
                 : "memory");
}
