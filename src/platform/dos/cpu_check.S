# The first code of CARDSNAP.COM, before anything that g++ made: the rest
# of the program uses 386 instructions and DOS 2 file handles.  So this
# code is held to the 8086's instructions and ends the program, with a
# message, on an older processor or on DOS 1.
#
# FLAGS bits 12-15 can't be cleared on an 8086, 8088 or 186, and can't be
# set on a 286 in real mode; a 386 or later keeps what is put there.
# DOS 1 has no handles and no AH=4Ch: there the message goes out through
# AH=09h and the end is int 20h.  It answers AH=30h with AL=0.

#include "../../status.h"

        .code16
        .arch   i8086
        .section .cpu_check, "ax", @progbits
        .globl  _start
_start:
        pushf
        pushf
        pop     %ax
        and     $0x0fff, %ax            # try to clear bits 12-15
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xf000, %ax
        cmp     $0xf000, %ax
        je      old_processor           # stuck at 1: 8086, 8088, 186
        or      $0xf000, %ax            # try to set them
        push    %ax
        popf
        pushf
        pop     %ax
        test    $0xf000, %ax
        jz      old_processor           # stuck at 0: a 286
        popf
        mov     $0x3000, %ax
        int     $0x21
        mov     %al, dos_major_version
        mov     %ah, dos_minor_version
        cmp     $2, %al
        jae     start_386
        mov     $old_dos, %dx
        jmp     dos1_end

old_processor:
        popf
        mov     $0x3000, %ax
        int     $0x21
        mov     $old_processor_text, %dx
        cmp     $2, %al
        jb      dos1_end
        mov     $0x4000, %ax
        mov     $2, %bx                 # standard error
        mov     $old_processor_length, %cx
        int     $0x21
        mov     $(0x4c00 | status_old_processor), %ax
        int     $0x21

dos1_end:
        mov     $0x0900, %ax
        int     $0x21
        int     $0x20

old_processor_text:
        .ascii  "cardsnap: needs a 386 or later.\r\n"
        .set    old_processor_length, . - old_processor_text
        .ascii  "$"
old_dos:
        .ascii  "cardsnap: needs DOS 2.0 or later.\r\n$"

        .data
        .globl  dos_version, dos_major_version
dos_version:                            # a word: 031Eh for 3.30
dos_minor_version:
        .byte   0
dos_major_version:
        .byte   0
