# FAULT.COM: stays resident and makes one DOS call of the program run
# after it go wrong, as a failing disk or a Ctrl-C does under DOS:
#
#     FAULT <call> <n> <answer>
#
# <call>    W a write of 8,192 bytes, O a write to standard output,
#           N the create of a new file (AH=3Ch), X a close (AH=3Eh)
# <n>       which of them, counted from 1 (up to 255)
# <answer>  C: int 23h, as Ctrl-C raises it; then the call goes on.
#           A, R, I or F: int 24h, a critical error, which this program's
#           own int 24h handler (the one before the program's, which the
#           program chains to) answers with Abort, Retry, Ignore or Fail
#           in place of DOS's prompt.
#
# What the program's handler returns is then done as DOS does it: Retry
# makes the call again, Fail ends it with the carry set and AX=53h,
# Ignore with the carry clear and AX=CX (a write's whole count) without
# making it, Abort ends the program with status 0.  Int 24h gets the
# registers DOS gives: AH bit 0 set (a write), and from DOS 3.10 on, which
# brought Fail, bits 3-5 (Fail, Retry and Ignore allowed); AL 2 (drive
# C:); DI 0Ah (a write fault); BP:SI a block device's header.  Fail where
# AH does not offer it (DOS 2 and 3.00) is Abort.  The fault comes once;
# the next FAULT arms it again.
#
# While resident it also sends every write to standard error to standard
# output, so that one redirection catches both, in order.
#
# A second FAULT finds the first one resident (int 21h AX=FA57h answers
# AX=57FAh, with its segment in ES), arms it and ends, instead of staying
# as well.  Status 0, or 1 when the command line is not understood.
        .code16
        .text
        .globl  _start
_start:
        jmp     install

old21:  .word   0, 0
call:   .byte   0                       # W, O, N or X
count:  .byte   0                       # the calls before the fault; 0: none
answer: .byte   0                       # int 24h's AL, or FFh for int 23h
offered: .byte  0                       # the AH given to int 24h
reply:  .byte   0
device: .word   0xffff, 0xffff, 0x0000, 0, 0
        .byte   1
        .ascii  "FAULT  "

hook24:
        mov     %cs:answer, %al
        iret

hook21:
        cmp     $0xfa57, %ax
        jne     1f
        push    %cs
        pop     %es
        mov     $0x57fa, %ax
        iret
1:      cmp     $0x40, %ah
        jne     match
        cmp     $2, %bx
        jne     match
        mov     $1, %bx
        pushf
        lcall   *%cs:old21
        mov     $2, %bx
        jc      carry_set
        jmp     carry_clear

match:  cmpb    $0, %cs:count
        je      pass
        cmpb    $'N', %cs:call
        jne     1f
        cmp     $0x3c, %ah
        je      hit
        jmp     pass
1:      cmpb    $'X', %cs:call
        jne     1f
        cmp     $0x3e, %ah
        je      hit
        jmp     pass
1:      cmp     $0x40, %ah
        jne     pass
        cmpb    $'O', %cs:call
        jne     1f
        cmp     $1, %bx
        je      hit
        jmp     pass
1:      cmp     $0x2000, %cx
        jne     pass
hit:    decb    %cs:count
        jnz     pass
        cmpb    $0xff, %cs:answer
        jne     critical
        int     $0x23
pass:   ljmp    *%cs:old21

critical:
        push    %ax
        push    %bx
        push    %cx
        push    %dx
        push    %si
        push    %di
        push    %bp
        push    %ds
        push    %es
        mov     $0x3000, %ax            # AL the major version, AH the minor
        pushf
        lcall   *%cs:old21
        mov     $0x01, %bl
        cmp     $3, %al
        jb      1f
        ja      2f
        cmp     $10, %ah
        jb      1f
2:      mov     $0x39, %bl
1:      mov     %bl, %cs:offered
        mov     %bl, %ah
        mov     $2, %al
        mov     $0x0a, %di
        mov     %cs, %bp
        mov     $device, %si
        int     $0x24
        mov     %al, %cs:reply
        pop     %es
        pop     %ds
        pop     %bp
        pop     %di
        pop     %si
        pop     %dx
        pop     %cx
        pop     %bx
        pop     %ax
        cmpb    $1, %cs:reply
        je      hook21
        cmpb    $0, %cs:reply
        je      ignored
        cmpb    $3, %cs:reply
        jne     abort
        testb   $0x08, %cs:offered
        jz      abort
        mov     $0x53, %ax
        jmp     carry_set
ignored:
        mov     %cx, %ax
        jmp     carry_clear
abort:
        mov     $0x4c00, %ax
        jmp     pass

# Out of int 21h with the carry as given, the other flags as they were.
carry_set:
        push    %bp
        mov     %sp, %bp
        orw     $1, 6(%bp)
        pop     %bp
        iret
carry_clear:
        push    %bp
        mov     %sp, %bp
        andw    $0xfffe, 6(%bp)
        pop     %bp
        iret

# Not kept resident: the command line, and the hooking.
install:
        mov     $0x81, %si
        call    next_word
        cmp     $'W', %al
        je      1f
        cmp     $'O', %al
        je      1f
        cmp     $'N', %al
        je      1f
        cmp     $'X', %al
        jne     bad
1:      mov     %al, %bh
        call    next_word
        xor     %bl, %bl
2:      sub     $'0', %al
        cmp     $9, %al
        ja      bad
        mov     %al, %cl
        mov     $10, %al
        mul     %bl
        add     %cl, %al
        mov     %al, %bl
        lodsb
        cmp     $' ', %al
        jne     2b
        test    %bl, %bl
        jz      bad
        call    next_word
        mov     $0xff, %dl
        cmp     $'C', %al
        je      3f
        mov     $2, %dl
        cmp     $'A', %al
        je      3f
        mov     $1, %dl
        cmp     $'R', %al
        je      3f
        mov     $0, %dl
        cmp     $'I', %al
        je      3f
        mov     $3, %dl
        cmp     $'F', %al
        jne     bad
3:      push    %bx
        mov     $0xfa57, %ax
        int     $0x21
        pop     %bx
        cmp     $0x57fa, %ax
        jne     4f
        mov     %bh, %es:call
        mov     %bl, %es:count
        mov     %dl, %es:answer
        mov     $0x4c00, %ax
        int     $0x21
4:      push    %ds
        pop     %es
        mov     %bh, call
        mov     %bl, count
        mov     %dl, answer
        mov     $0x3521, %ax
        int     $0x21
        mov     %bx, old21
        mov     %es, old21 + 2
        mov     $0x2521, %ax
        mov     $hook21, %dx
        int     $0x21
        # DOS puts int 24h back from the PSP at the end, TSR or not.
        mov     $0x2524, %ax
        mov     $hook24, %dx
        int     $0x21
        mov     $hook24, %ax
        mov     %ax, 0x12
        mov     %cs, 0x14
        mov     $install + 15, %dx
        mov     $4, %cl
        shr     %cl, %dx
        mov     $0x3100, %ax
        int     $0x21
bad:
        mov     $0x4c01, %ax
        int     $0x21

# The next character that is not a space, in AL, with SI past it.
next_word:
        lodsb
        cmp     $' ', %al
        je      next_word
        ret
