; CHANGE.COM: stays resident and changes the window at D000:0000 once the
; program run after it has written its dump: at the first disk reset
; (int 21h AH=0Dh), which CARDSNAP.COM makes once the file is closed and
; before it reads the file back, the window's first byte is turned over.
; The card then shows what the file doesn't hold, as a card that changed
; after it was dumped.  Once; a second CHANGE finds the first one
; resident (int 21h AX=C4A7h answers AX=A7C4h), arms it again and ends,
; instead of staying as well.  Status 0.
        cpu     8086
        org     100h

window  equ     0D000h
asked   equ     0C4A7h
answer  equ     0A7C4h

        jmp     install

old21:  dw      0, 0
armed:  db      1

hook21:
        cmp     ax, asked
        jne     .reset
        mov     byte [cs:armed], 1
        mov     ax, answer
        iret
.reset: cmp     ah, 0Dh
        jne     .pass
        cmp     byte [cs:armed], 0
        je      .pass
        mov     byte [cs:armed], 0
        push    ds
        push    ax
        mov     ax, window
        mov     ds, ax
        not     byte [0]
        pop     ax
        pop     ds
.pass:  jmp     far [cs:old21]

; Not kept resident: the hooking.
install:
        mov     ax, asked
        int     21h
        cmp     ax, answer
        je      .armed
        call    hook_int21
        jmp     stay_resident
.armed:
        mov     ax, 4C00h
        int     21h

%include "resident.inc"
