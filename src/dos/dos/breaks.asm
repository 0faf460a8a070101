; Ctrl-C, Ctrl-Break and critical errors: none of them may end the
; program behind the dump's back, for DOS would end it with status 0.
;
; DOS calls the int 23h and int 24h handlers from inside an int 21h
; call, and the BIOS calls int 1Bh from its keyboard interrupt, with
; whatever DS is loaded then: the handlers reach their data through CS,
; the program's one segment, and keep every register but int 24h's
; answer in AL.

; The interrupt vectors, as offset and segment words at 0000:0000.
vector_ctrl_break equ   1Bh * 4         ; the BIOS's, at Ctrl-Break
vector_break    equ     23h * 4         ; DOS's, at Ctrl-C or Ctrl-Break
vector_critical equ     24h * 4         ; DOS's, at a critical error

; The answers of an int 24h handler, and AH's bit that offers Fail.
critical_ignore equ     0
critical_retry  equ     1
critical_fail   equ     3
critical_fail_offered equ 08h

; An enhanced keyboard has functions of its own (interrupt_requested,
; in files.asm): 0040:0096h bit 4 says that the keyboard is one.
bios_keyboard_flags equ 0496h           ; at segment 0
enhanced_keyboard_bit equ 10h

; Takes ES = 0, with interrupts off; gives the handlers in place and the
; keyboard's functions chosen; destroys AX.  Called before the first
; DOS call, so that no break or critical error finds DOS's own handlers,
; which would end the program: the vectors are written straight into
; the table, as AH=25h would.  DOS puts int 23h and int 24h back from
; the PSP at the end; int 1Bh the program puts back itself
; (put_back_ctrl_break), at its one exit.
install_break_handlers:
        mov     ax, [es:vector_critical]
        mov     [previous_critical_error], ax
        mov     ax, [es:vector_critical + 2]
        mov     [previous_critical_error + 2], ax
        mov     ax, [es:vector_ctrl_break]
        mov     [previous_ctrl_break], ax
        mov     ax, [es:vector_ctrl_break + 2]
        mov     [previous_ctrl_break + 2], ax
        mov     word [es:vector_critical], on_critical_error
        mov     [es:vector_critical + 2], cs
        mov     word [es:vector_break], on_break
        mov     [es:vector_break + 2], cs
        mov     word [es:vector_ctrl_break], on_ctrl_break
        mov     [es:vector_ctrl_break + 2], cs
        test    byte [es:bios_keyboard_flags], enhanced_keyboard_bit
        jz      .chosen
        mov     byte [keyboard_functions], keyboard_enhanced
.chosen:
        ret

; Takes nothing; gives int 1Bh as it was before the run; destroys AX
; and ES.  DOS keeps no copy of int 1Bh to put back.
put_back_ctrl_break:
        xor     ax, ax
        mov     es, ax
        cli
        mov     ax, [previous_ctrl_break]
        mov     [es:vector_ctrl_break], ax
        mov     ax, [previous_ctrl_break + 2]
        mov     [es:vector_ctrl_break + 2], ax
        sti
        ret

; Int 23h: Ctrl-C or Ctrl-Break, as DOS saw it: written down for the
; dump, which looks once a page.  IRET, not RETF: DOS then goes on with
; the call it was in.  Takes nothing; gives [interrupt_asked] set;
; destroys nothing.
on_break:
        mov     byte [cs:interrupt_asked], 1
        iret

; Int 1Bh: Ctrl-Break as the BIOS sees it, at the key itself.  Some
; DOSes' console code takes the 0000h key out of the buffer before the
; dump's peek can see it, and tells no one when BREAK is OFF; so it is
; written down here too, and the handler before this one (DOS's, which
; may turn it into a Ctrl-C of its own) still gets it.  Destroys nothing.
on_ctrl_break:
        mov     byte [cs:interrupt_asked], 1
        jmp     far [cs:previous_ctrl_break]

; Int 24h: a critical error.  Takes what DOS gives (AH the answers it
; allows); gives the answer in AL; destroys nothing else.  The handler
; before this one asks the user (or answers for the user), so Retry
; stays Retry.  Abort and Ignore become Fail where DOS offers it (the
; Fail bit of AH, which DOS sets from 3.10 on; before 3.10 AH carries no
; such bits, and DOS would take a Fail for an Abort), for the call then
; reports the error; otherwise Ignore, with the call marked as failed,
; since DOS would end the program at an Abort with status 0.  Int 24h is
; never entered twice at once, so the AH it gave can be kept in memory.
on_critical_error:
        mov     [cs:critical_error_actions], ah
        pushf
        call    far [cs:previous_critical_error]
        cmp     al, critical_retry
        je      .answer
        mov     al, critical_fail
        cmp     word [cs:dos_version], dos_3_10
        jb      .ignore
        test    byte [cs:critical_error_actions], critical_fail_offered
        jnz     .answer
.ignore:
        mov     al, critical_ignore
        mov     byte [cs:critical_error_ignored], 1
.answer:
        iret

; In the file's data, not past it: they are written before the room
; check, when the memory past the image may not be the program's.
        section .data
interrupt_asked db      0
; Set by the int 24h handler when it could only answer Ignore (DOS 2, or
; Fail not offered): the call that DOS then says worked did not.
critical_error_ignored db 0
critical_error_actions db 0
; 0, or keyboard_enhanced on an enhanced keyboard.
keyboard_functions db   0
previous_critical_error dw 0, 0         ; offset, segment
previous_ctrl_break dw  0, 0
        section .text
