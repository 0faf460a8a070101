#include "ram_map.h"

#include "far_memory.h"

static bool overlaps(uint32_t first, uint32_t last, uint32_t start, uint32_t end)
{
    return first < end && last >= start;
}

static uint16_t word_at(const uint8_t *bytes)
{
    return uint16_t(bytes[0] | bytes[1] << 8);
}

// A memory control block: 'M', or 'Z' for the last; the owner (0 when
// free); the size in paragraphs, not counting this one; the name.
//
// DOS 5 marks what lies between the blocks of upper memory (video
// memory, ROMs, adapters: where a card is) with a block of its own,
// owned by DOS (8) and named "SC".  It holds no RAM.  Every other
// block, its header too, in use or free, is RAM.  The chain ends at a
// 'Z', at 1 MiB, or where it is broken.
static bool in_memory_blocks(uint32_t first, uint32_t last, uint16_t mcb)
{
    for (;;) {
        uint8_t header[10];
        far_read(mcb, 0, header, sizeof header);
        if (header[0] != 'M' && header[0] != 'Z')
            return false;
        uint32_t start = uint32_t(mcb) * 16;
        uint32_t end = start + (uint32_t(word_at(header + 3)) + 1) * 16;
        bool gap = word_at(header + 1) == 8 && header[8] == 'S' && header[9] == 'C';
        if (!gap && overlaps(first, last, start, end))
            return true;
        if (header[0] == 'Z' || end >= 0x100000)
            return false;
        mcb = uint16_t(end / 16);
    }
}

const char *dos_ram_at(uint32_t first, uint32_t last, dos_ram ram)
{
    if (overlaps(first, last, 0, uint32_t(ram.conventional_kib) * 1024))
        return reason_system_ram;
    if (ram.first_mcb && in_memory_blocks(first, last, ram.first_mcb))
        return "there is upper memory at that place; give the card's own address";
    uint32_t frame = uint32_t(ram.page_frame) * 16;
    if (ram.page_frame && overlaps(first, last, frame, frame + 0x10000))
        return "there is an EMS page frame at that place; give the card's own address";
    return 0;
}
