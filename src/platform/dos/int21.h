// The DOS services, reached through int 21h.
#ifndef CARDSNAP_DOS_INT21_H
#define CARDSNAP_DOS_INT21_H

#include <stdint.h>

enum dos_error { dos_file_not_found = 2 };

// DOS's version (AH=30h), asked once by the processor check: the major
// alone, and with the minor as one number, 031Eh for 3.30.
extern "C" uint8_t dos_major_version;
extern "C" uint16_t dos_version;

// The registers of one int 21h call.  DS is the program's own segment,
// which every pointer in DX is into (the page goes to the file from the
// program's page buffer).  AX, BX, CX and DX come back as DOS leaves
// them, and ES too from the calls that answer in ES:BX.
struct dos_registers {
    uint16_t ax, bx = 0, cx = 0, dx = 0, es = 0;
};

// One int 21h call, the one way to DOS's services.  True when DOS
// returned with the carry clear; registers->ax then holds the result,
// otherwise the error code.  With answers_in_es, ES is kept in
// registers->es and the program's own put back, as the compiled code
// expects it to equal DS; the calls of each dumped page pass it no
// register they don't need.
[[gnu::always_inline]] inline bool int21(dos_registers *registers, bool answers_in_es = false)
{
    bool failed;
    if (answers_in_es)
        asm volatile("pushw %%es\n\t"
                     "int $0x21\n\t"
                     "movw %%es, %w[es]\n\t"
                     "popw %%es"
                     : "=@ccc"(failed), "+a"(registers->ax), "+b"(registers->bx),
                       "+c"(registers->cx), "+d"(registers->dx), [es] "=r"(registers->es)
                     :
                     : "memory");
    else
        asm volatile("int $0x21"
                     : "=@ccc"(failed), "+a"(registers->ax), "+b"(registers->bx),
                       "+c"(registers->cx), "+d"(registers->dx)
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
