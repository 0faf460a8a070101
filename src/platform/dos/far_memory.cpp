// Real-mode memory: any segment:offset in the first megabyte is there
// to be stored into and read, with no mapping; so before the first
// store, the place is asked about: is it RAM that DOS or a driver holds?

#include "../../platform.h"
#include "int21.h"
#include "ram_map.h"

// DS is borrowed for the copy and the compare and given back; ES is the
// program's own.  One string instruction each, over words: the
// processor's fastest plain way through 8 KiB.
void memory_read(uint16_t segment, uint16_t offset, void *bytes, uint16_t length)
{
    uint16_t words = length / 2;
    asm volatile("pushw %%ds\n\t"
                 "mov %w[segment], %%ds\n\t"
                 "rep movsw\n\t"
                 "popw %%ds"
                 : "+S"(offset), "+D"(bytes), "+c"(words)
                 : [segment] "r"(segment)
                 : "memory");
}

// CMP of CX with itself sets ZF first: nothing to compare is equal.
bool memory_equal(uint16_t segment, uint16_t offset, const void *bytes, uint16_t length)
{
    uint16_t words = length / 2;
    bool equal;
    asm volatile("pushw %%ds\n\t"
                 "mov %w[segment], %%ds\n\t"
                 "cmp %%cx, %%cx\n\t"
                 "repe cmpsw\n\t"
                 "popw %%ds"
                 : "=@ccz"(equal), "+S"(offset), "+D"(bytes), "+c"(words)
                 : [segment] "r"(segment)
                 : "memory");
    return equal;
}

// The BIOS's count of conventional memory, in KiB.
static uint16_t conventional_kib()
{
    uint16_t ax;
    asm volatile("int $0x12" : "=a"(ax));
    return ax;
}

// The first memory control block, from DOS's list of lists (AH=52h,
// there since DOS 2): the word just before ES:BX.
static uint16_t first_mcb()
{
    uint16_t segment, bx, ax = 0x5200;
    asm volatile("pushw %%es\n\t"
                 "int $0x21\n\t"
                 "mov %%es, %0\n\t"
                 "popw %%es"
                 : "=r"(segment), "=b"(bx), "+a"(ax)
                 :
                 : "memory");
    uint16_t mcb;
    memory_read(segment, uint16_t(bx - 2), &mcb, 2);
    return mcb;
}

// Upper memory is in the chain only while it is linked (DOS 5 and
// later); the state found is put back after the walk.  False when
// there is none to link.
static bool link_upper_memory(uint16_t *was_linked)
{
    if (dos_major_version < 5)
        return false;
    uint16_t ax = 0x5802;
    if (!int21(&ax, 0, 0, 0))
        return false;
    *was_linked = ax & 0xFF;
    ax = 0x5803;
    return int21(&ax, 1, 0, 0);
}

static void restore_upper_memory_link(uint16_t was_linked)
{
    uint16_t ax = 0x5803;
    int21(&ax, was_linked, 0, 0);
}

// An EMS driver is there when its device name stands at offset 0Ah of
// int 67h's segment; AH=41h then gives its page frame.  0: none.
static uint16_t ems_page_frame()
{
    uint16_t segment, ax = 0x3567;
    asm volatile("pushw %%es\n\t"
                 "int $0x21\n\t"
                 "mov %%es, %0\n\t"
                 "popw %%es"
                 : "=r"(segment), "+a"(ax)
                 :
                 : "bx", "memory");
    static const char name[] = "EMMXXXX0";
    char found[8];
    memory_read(segment, 0x0A, found, 8);
    for (int i = 0; i < 8; i++)
        if (found[i] != name[i])
            return 0;
    uint16_t frame;
    ax = 0x4100;
    asm volatile("int $0x67" : "+a"(ax), "=b"(frame) : : "cx", "dx", "memory");
    return ax >> 8 ? 0 : frame;
}

// A DOS call that is missing or fails skips the check that it serves.
const char *memory_reach(uint16_t segment, uint16_t offset, uint16_t length)
{
    dos_ram ram = {conventional_kib(), 0, ems_page_frame()};
    uint16_t was_linked;
    bool linked = link_upper_memory(&was_linked);
    if (linked)
        ram.first_mcb = first_mcb();
    uint32_t first = uint32_t(segment) * 16 + offset;
    const char *reason = dos_ram_at(first, first + length - 1, ram);
    if (linked)
        restore_upper_memory_link(was_linked);
    return reason;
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
