# LOADWIN.COM: puts the bytes of WINDOW.BIN at D000:0000, the window of
# the card that the DOSBox run pretends to have there, and the three
# bytes past the window over its registers.  Status 0, or 1 when
# WINDOW.BIN can't be read whole.
        .code16
        .text
        .globl  _start
_start:
        mov     $0x3d00, %ax            # open for reading
        mov     $name, %dx
        int     $0x21
        jc      failed
        mov     %ax, %bx
        mov     $0x3f00, %ax            # read, straight into D000
        mov     $length, %cx
        xor     %dx, %dx
        push    %ds
        mov     $0xd000, %si
        mov     %si, %ds
        int     $0x21
        pop     %ds
        jc      failed
        cmp     $length, %ax
        jne     failed
        mov     $0x3e00, %ax
        int     $0x21
        mov     $0x4c00, %ax
        int     $0x21
failed:
        mov     $0x4c01, %ax
        int     $0x21

        .set    length, 0x2003
name:   .asciz  "WINDOW.BIN"
