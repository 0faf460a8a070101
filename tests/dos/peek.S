# PEEK.COM <xx> <file>: writes the three bytes at xx00:2000, where the
# registers of a card at address byte xx are, page_low, the byte between
# and page_high, to <file>: what a dump left there, or that a run stored
# nothing there.  Status 0, or 1 on a bad
# command line or a file that can't be written.
        .code16
        .text
        .globl  _start
_start:
        mov     $0x82, %si              # the tail, past its leading space
        call    nibble
        mov     %al, %ah
        call    nibble
        shl     $1, %ah
        shl     $1, %ah
        shl     $1, %ah
        shl     $1, %ah
        or      %al, %ah
        xor     %al, %al
        push    %ds
        mov     %ax, %ds
        mov     %ds:0x2000, %ax
        mov     %ds:0x2002, %cl
        pop     %ds
        mov     %ax, bytes
        mov     %cl, bytes + 2
        cmpb    $' ', (%si)
        jne     failed
        inc     %si
        mov     %si, %dx                # the name, ended by the tail's CR
1:      cmpb    $'\r', (%si)
        je      2f
        inc     %si
        jmp     1b
2:      movb    $0, (%si)
        mov     $0x3c00, %ax
        xor     %cx, %cx
        int     $0x21
        jc      failed
        mov     %ax, %bx
        mov     $0x4000, %ax
        mov     $3, %cx
        mov     $bytes, %dx
        int     $0x21
        jc      failed
        mov     $0x3e00, %ax
        int     $0x21
        mov     $0x4c00, %ax
        int     $0x21
failed: mov     $0x4c01, %ax
        int     $0x21

# The hex digit at SI, in AL; SI moves past it.
nibble: lodsb
        sub     $'0', %al
        cmp     $9, %al
        jbe     1f
        and     $0xdf, %al              # a-f as A-F
        sub     $'A' - '0' - 10, %al
        cmp     $15, %al
        ja      failed
1:      ret

bytes:  .byte   0, 0, 0
