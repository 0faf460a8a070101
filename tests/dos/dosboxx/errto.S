# ERRTO.COM <file> <program> [<arguments>]: runs <program>, named in
# full (CARDSNAP.COM), with the rest of the line as its command tail and
# its standard error going to the new <file>, then ends with the
# program's status.  DOS's command line can send standard output to a
# file but not standard error, where the program's messages go.  Held to
# the 8086's instructions: it runs on the oldest processors too.
# Status 1 when <file> can't be made or <program> can't be run.
        .code16
        .arch   i8086
        .text
        .globl  _start
_start:
        cld
        mov     $0x4a00, %ax            # all but its own 64 KiB given back
        mov     $0x1000, %bx
        int     $0x21
        jc      failed
        mov     $0x81, %si
        call    word
        mov     %di, %dx                # the file
        cmpb    $'\r', (%si)
        je      failed
        movb    $0, (%si)
        inc     %si
        call    word
        mov     %di, program
        mov     %si, %bx                # the name's end

        # The command tail: its length, what follows the name, a CR.
        mov     $tail + 1, %di
        xor     %cx, %cx
1:      lodsb
        stosb
        cmp     $'\r', %al
        je      2f
        inc     %cx
        jmp     1b
2:      mov     %cl, tail
        movb    $0, (%bx)

        push    %dx
        mov     $0x3e00, %ax            # standard error closed: the file
        mov     $2, %bx                 # made next takes its handle, the
        int     $0x21                   # lowest one free
        pop     %dx
        mov     $0x3c00, %ax
        xor     %cx, %cx
        int     $0x21
        jc      failed
        cmp     $2, %ax
        jne     failed

        mov     %cs, %ax
        mov     %ax, block_tail + 2
        mov     %ax, block_fcb1 + 2
        mov     %ax, block_fcb2 + 2
        mov     %sp, saved_sp
        mov     $0x4b00, %ax
        mov     program, %dx
        mov     $block, %bx
        int     $0x21
        mov     %cs, %bx                # DOS 2 keeps no register but CS:IP
        mov     %bx, %ss
        mov     %cs:saved_sp, %sp
        mov     %bx, %ds
        mov     %bx, %es
        jc      failed
        mov     $0x4d00, %ax            # the program's status, in AL
        int     $0x21
        mov     $0x4c, %ah
        int     $0x21
failed: mov     $0x4c01, %ax
        int     $0x21

# The word at SI, past any spaces: its start in DI, SI at the space or
# CR after it.  Status 1 when the line ends first.
word:   lodsb
        cmp     $' ', %al
        je      word
        cmp     $'\r', %al
        je      failed
        lea     -1(%si), %di
1:      lodsb
        cmp     $' ', %al
        je      2f
        cmp     $'\r', %al
        jne     1b
2:      dec     %si
        ret

program:        .word   0
saved_sp:       .word   0
# EXEC's parameter block: the environment (the one of this program), the
# command tail and the two FCBs of this program's PSP.
block:          .word   0
block_tail:     .word   tail, 0
block_fcb1:     .word   0x5c, 0
block_fcb2:     .word   0x6c, 0
tail:           .space  130
