# FINDRAM.COM: asks DOS, as CARDSNAP.COM does, where upper memory and
# the EMS page frame are, and writes to standard output a batch file
# that sets their address bytes, and the ones two below them, whose
# windows lie before them with only the registers inside, and whether
# upper memory was linked when it asked (AX=5802h):
#     SET UMB=D0  SET UMBREG=CE  SET EMS=E0  SET EMSREG=DE  SET LINKED=00
# A place that is not there is set empty.
        .code16
        .text
        .globl  _start
_start:
        cld
        # Upper memory: the first block at or past A000 that is not DOS's
        # "SC" gap, with upper memory linked for the walk.
        mov     $0x5802, %ax
        int     $0x21
        jc      ems
        mov     %al, linked
        movb    $1, link_found
        mov     $0x5803, %ax
        mov     $1, %bx
        int     $0x21
        jc      ems
        mov     $0x5200, %ax
        int     $0x21
        mov     %es:-2(%bx), %ax
walk:   mov     %ax, %es
        cmpb    $'M', %es:0
        je      1f
        cmpb    $'Z', %es:0
        jne     unlink
1:      cmp     $0xa000, %ax
        jb      next
        cmpw    $8, %es:1
        jne     found
        cmpw    $0x4353, %es:8          # "SC"
        jne     found
next:   cmpb    $'Z', %es:0
        je      unlink
        add     %es:3, %ax
        inc     %ax
        jmp     walk
found:  add     $0xff, %ax              # the first 4 KiB inside the block
        mov     %ah, umb
        movb    $1, umb_found
unlink: mov     $0x5803, %ax
        mov     linked, %bl
        xor     %bh, %bh
        int     $0x21

        # The page frame, when an EMS driver's name is in int 67h's segment.
ems:    push    %ds
        pop     %es
        mov     $0x3567, %ax
        int     $0x21
        mov     $0x0a, %di
        mov     $emm_name, %si
        mov     $8, %cx
        repe cmpsb
        jne     print
        mov     $0x4100, %ax
        int     $0x67
        test    %ah, %ah
        jnz     print
        mov     %bh, ems_byte
        movb    $1, ems_found

print:  push    %ds
        pop     %es
        mov     $set_umb, %dx
        mov     umb, %al
        mov     umb_found, %ah
        call    setting
        mov     $set_umbreg, %dx
        mov     umb, %al
        sub     $2, %al
        mov     umb_found, %ah
        call    setting
        mov     $set_ems, %dx
        mov     ems_byte, %al
        mov     ems_found, %ah
        call    setting
        mov     $set_emsreg, %dx
        mov     ems_byte, %al
        sub     $2, %al
        mov     ems_found, %ah
        call    setting
        mov     $set_linked, %dx
        mov     linked, %al
        mov     link_found, %ah
        call    setting
        mov     $0x4c00, %ax
        int     $0x21

# Writes the $-ended text at DX, then AL in two hex digits when AH is
# not 0, then CR LF.
setting:
        push    %ax
        mov     $0x09, %ah
        int     $0x21
        pop     %ax
        test    %ah, %ah
        jz      1f
        mov     %al, %ah
        shr     $1, %al
        shr     $1, %al
        shr     $1, %al
        shr     $1, %al
        call    digit
        mov     %ah, %al
        and     $0x0f, %al
        call    digit
1:      mov     $crlf, %dx
        mov     $0x09, %ah
        int     $0x21
        ret

digit:  push    %ax
        mov     $hex, %bx
        xlat
        mov     %al, %dl
        mov     $0x02, %ah
        int     $0x21
        pop     %ax
        ret

emm_name:   .ascii  "EMMXXXX0"
hex:        .ascii  "0123456789ABCDEF"
set_umb:    .ascii  "SET UMB=$"
set_umbreg: .ascii  "SET UMBREG=$"
set_ems:    .ascii  "SET EMS=$"
set_emsreg: .ascii  "SET EMSREG=$"
set_linked: .ascii  "SET LINKED=$"
crlf:       .ascii  "\r\n$"
linked:     .byte   0
link_found: .byte   0
umb:        .byte   0
umb_found:  .byte   0
ems_byte:   .byte   0
ems_found:  .byte   0
