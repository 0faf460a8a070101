# From the processor check (cpu_check.S), on a 386 or later: what the
# compiled code expects before start_program (startup.cpp) runs.  It
# addresses its stack through ESP, whose upper half DOS leaves as it
# finds it; it expects the direction flag clear; and .bss, which is not
# in the file, must read zero.

        .code16
        .section .entry, "ax", @progbits
        .globl  start_386
start_386:
        cld
        movzwl  %sp, %esp
        mov     $__bss_start, %di
        mov     $__bss_end, %cx
        sub     %di, %cx
        xor     %al, %al
        rep stosb
        jmp     start_program
