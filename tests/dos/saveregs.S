# SAVEREGS.COM: writes the bytes at D000:2000, D000:2001 and D000:2002,
# the card's page_low, the byte between and page_high, to REGS.BIN.
# Status 0, or 1 when REGS.BIN can't be written.
        .code16
        .text
        .globl  _start
_start:
        push    %ds
        mov     $0xd000, %ax
        mov     %ax, %ds
        mov     %ds:0x2000, %ax
        mov     %ds:0x2002, %cl
        pop     %ds
        mov     %ax, regs
        mov     %cl, regs + 2
        mov     $0x3c00, %ax            # create, attribute 0
        xor     %cx, %cx
        mov     $name, %dx
        int     $0x21
        jc      failed
        mov     %ax, %bx
        mov     $0x4000, %ax
        mov     $3, %cx
        mov     $regs, %dx
        int     $0x21
        jc      failed
        cmp     $3, %ax
        jne     failed
        mov     $0x3e00, %ax
        int     $0x21
        jc      failed
        mov     $0x4c00, %ax
        int     $0x21
failed:
        mov     $0x4c01, %ax
        int     $0x21

name:   .asciz  "REGS.BIN"
regs:   .byte   0, 0, 0
