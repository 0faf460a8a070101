; Ctrl-C, Ctrl-Break and critical errors: none of them may end the
; program behind the dump's back, for DOS would end it with status 0.
;
; DOS calls both handlers from inside an int 21h call, with whatever DS
; DOS itself holds then: they reach their data through CS, the
; program's one segment, and keep every register but the answer in AL.
; DOS puts the int 22h-24h vectors back from the PSP when the program
; ends; nothing else is installed.

install_break_handlers:
        mov     ax, 3524h
        int     21h
        mov     [previous_critical_error], bx
        mov     [previous_critical_error + 2], es
        push    ds
        pop     es
        mov     ax, 2523h
        mov     dx, on_break
        int     21h
        mov     ax, 2524h
        mov     dx, on_critical_error
        int     21h
        ret

; Ctrl-C or Ctrl-Break, as DOS saw it: written down for the dump, which
; looks once a page.  IRET, not RETF: DOS then goes on with the call it
; was in.
on_break:
        mov     byte [cs:interrupt_asked], 1
        iret

; A critical error: the handler before this one asks the user (or
; answers for the user), so Retry stays Retry.  Abort and Ignore become
; Fail where DOS offers it (bit 3 of AH, which DOS sets from 3.10 on;
; before 3.10 AH carries no such bits, and DOS would take a Fail for an
; Abort), for the call then reports the error;
; otherwise Ignore, with the call marked as failed, since DOS would end
; the program at an Abort with status 0.  Int 24h is never entered twice
; at once, so the AH it gave can be kept in memory.
on_critical_error:
        mov     [cs:critical_error_actions], ah
        pushf
        call    far [cs:previous_critical_error]
        cmp     al, 1                   ; Retry
        je      .answer
        mov     al, 3                   ; Fail
        cmp     word [cs:dos_version], 030Ah    ; 3.10
        jb      .ignore
        test    byte [cs:critical_error_actions], 8
        jnz     .answer
.ignore:
        mov     al, 0                   ; Ignore
        mov     byte [cs:critical_error_ignored], 1
.answer:
        iret

; CF set once Ctrl-C or Ctrl-Break has been asked for.  DOS checks for a
; break only at some of its calls, and DOSBox's DOS never during the
; dump, so the program also looks into the BIOS's keyboard buffer, once
; a page, and takes a key only when it is Ctrl-C or Ctrl-Break: any
; other stays there for whoever reads the keyboard next.
interrupt_requested:
        cmp     byte [interrupt_asked], 0
        jne     .asked
        mov     ah, 01h
        int     16h                     ; ZF: no key waiting
        jz      .not_asked
        cmp     ax, 2E03h               ; Ctrl-C
        je      .take
        test    ax, ax                  ; Ctrl-Break, as the BIOS leaves it
        jnz     .not_asked
.take:
        mov     ah, 00h
        int     16h
.asked:
        stc
        ret
.not_asked:
        clc
        ret

        section .data
interrupt_asked db      0
; Set by the int 24h handler when it could only answer Ignore (DOS 2, or
; Fail not offered): the call that DOS then says worked did not.
critical_error_ignored db 0

        section .bss
critical_error_actions resb 1
                alignb  2
previous_critical_error resw 2          ; offset, segment
        section .text
