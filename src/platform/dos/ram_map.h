// What DOS and its drivers hold in the first megabyte, and whether the
// card's place falls into any of it.  Plain decisions on what the DOS
// layer has asked of the machine, so that they can be tried anywhere.
#ifndef CARDSNAP_DOS_RAM_MAP_H
#define CARDSNAP_DOS_RAM_MAP_H

#include <stdint.h>

struct dos_ram {
    uint16_t conventional_kib;  // int 12h: RAM from 0 up
    uint16_t first_mcb;         // the memory control block chain, upper memory linked; 0: not walked
    uint16_t page_frame;        // the EMS page frame's segment, 64 KiB; 0: none
};

// The reason for the user when any byte from first to last (physical,
// inclusive) is RAM that DOS, a program or a driver has or can hand
// out; 0 when none is.
const char *dos_ram_at(uint32_t first, uint32_t last, dos_ram ram);

// The chain is read through far_read (far_memory.h), on which a test
// can give a made-up first megabyte.

#endif
