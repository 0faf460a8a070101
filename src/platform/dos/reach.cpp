// memory_reach on MS-DOS: nothing maps the first megabyte, so the place
// is only asked about.  Is it RAM that DOS or a driver holds?  The
// questions are put to the BIOS, to DOS and to an EMS driver here, and
// decided on in ram_map.cpp.

#include "../../platform.h"
#include "far_memory.h"
#include "int21.h"
#include "ram_map.h"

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
    dos_registers call = {0x5200};
    int21(&call, true);
    uint16_t mcb;
    far_read(call.es, uint16_t(call.bx - 2), &mcb, 2);
    return mcb;
}

// Upper memory is in the chain only while it is linked (DOS 5 and
// later); the state found is put back after the walk.  False when
// there is none to link.
static bool link_upper_memory(uint16_t *was_linked)
{
    if (dos_major_version < 5)
        return false;
    dos_registers call = {0x5802};
    if (!int21(&call))
        return false;
    *was_linked = call.ax & 0xFF;
    call = {0x5803, 1};
    return int21(&call);
}

static void restore_upper_memory_link(uint16_t was_linked)
{
    dos_registers call = {0x5803, was_linked};
    int21(&call);
}

// An EMS driver is there when its device name stands at offset 0Ah of
// int 67h's segment; AH=41h then gives its page frame.  0: none.
static uint16_t ems_page_frame()
{
    dos_registers call = {0x3567};
    int21(&call, true);
    static const char name[] = "EMMXXXX0";
    char found[8];
    far_read(call.es, 0x0A, found, 8);
    for (int i = 0; i < 8; i++)
        if (found[i] != name[i])
            return 0;
    uint16_t frame, ax = 0x4100;
    asm volatile("int $0x67" : "+a"(ax), "=b"(frame) : : "cx", "dx", "memory");
    return ax >> 8 ? 0 : frame;
}

// A DOS call that is missing or fails skips the check that it serves.
const char *memory_reach(uint32_t address, uint16_t length)
{
    dos_ram ram = {conventional_kib(), 0, ems_page_frame()};
    uint16_t was_linked;
    bool linked = link_upper_memory(&was_linked);
    if (linked)
        ram.first_mcb = first_mcb();
    const char *reason = dos_ram_at(address, address + length - 1, ram);
    if (linked)
        restore_upper_memory_link(was_linked);
    return reason;
}
