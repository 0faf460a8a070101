// Ctrl-C, Ctrl-Break and critical errors: none of them may end the
// program behind the dump's back, for DOS would end it with status 0.
//
// DOS calls both handlers from inside an int 21h call, with whatever DS
// DOS itself holds then: they reach their data through CS, which is the
// program's one segment, and keep every register but the answer in AL.

#include "breaks.h"

#include "../../platform.h"
#include "int21.h"

extern "C" {
volatile uint8_t interrupt_asked;
volatile uint8_t critical_error_ignored;
uint8_t critical_error_actions;
uint16_t previous_critical_error[2];  // offset, segment
void on_break();
void on_critical_error();
}

// Ctrl-C or Ctrl-Break: written down for the dump, which looks once a
// page.  IRET, not RETF: DOS then goes on with the call it was in.
//
// A critical error: the handler before this one asks the user (or
// answers for the user), so Retry stays Retry.  Abort and Ignore become
// Fail where DOS allows it (from DOS 3.0, bit 3 of AH), for the call
// then reports the error; otherwise Ignore, with the call marked as
// failed, since DOS would end the program at an Abort with status 0.
// Int 24h is never entered twice at once, so the AH it gave can be kept
// in memory.  The suffixes are explicit: the file is .code16gcc.
asm(".text\n"
    "on_break:\n"
    "    movb $1, %cs:interrupt_asked\n"
    "    iretw\n"
    "on_critical_error:\n"
    "    movb %ah, %cs:critical_error_actions\n"
    "    pushfw\n"
    "    lcallw *%cs:previous_critical_error\n"
    "    cmpb $1, %al\n"
    "    je 1f\n"
    "    movb $3, %al\n"
    "    cmpb $3, %cs:dos_major_version\n"
    "    jb 2f\n"
    "    testb $8, %cs:critical_error_actions\n"
    "    jnz 1f\n"
    "2:  movb $0, %al\n"
    "    movb $1, %cs:critical_error_ignored\n"
    "1:  iretw\n");

static void set_vector(uint8_t number, void (*handler)())
{
    asm volatile("int $0x21" : : "a"(uint16_t(0x2500 | number)), "d"(uint16_t(uintptr_t(handler))));
}

// AH=35h answers in ES:BX; ES is given back, as the compiled code
// expects it to equal DS.
void install_break_handlers()
{
    asm volatile("pushw %%es\n\t"
                 "int $0x21\n\t"
                 "movw %%bx, previous_critical_error\n\t"
                 "movw %%es, previous_critical_error + 2\n\t"
                 "popw %%es"
                 :
                 : "a"(uint16_t(0x3524))
                 : "bx", "memory");
    set_vector(0x23, on_break);
    set_vector(0x24, on_critical_error);
}

bool interrupt_requested()
{
    return interrupt_asked;
}
