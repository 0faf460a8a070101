// The DOS services, reached through int 21h.
#ifndef CARDSNAP_DOS_INT21_H
#define CARDSNAP_DOS_INT21_H

#include <stdint.h>

enum dos_error { dos_file_not_found = 2 };

// DOS's version (AH=30h), asked once by the processor check: the major
// alone, and with the minor as one number, 031Eh for 3.30.
extern "C" uint8_t dos_major_version;
extern "C" uint16_t dos_version;

// One int 21h call with AH:AL in *ax and the rest in BX, CX, DX (DS is
// the program's own segment).  True when DOS returned with the carry
// clear; *ax then holds the result, otherwise the error code.
inline bool int21(uint16_t *ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    bool failed;
    asm volatile("int $0x21"
                 : "=@ccc"(failed), "+a"(*ax), "+b"(bx), "+c"(cx), "+d"(dx)
                 :
                 : "memory");
    return !failed;
}

// A near pointer's offset in the one segment that a .COM lives in.
inline uint16_t near(const void *p)
{
    return uint16_t(uintptr_t(p));
}

#endif
