; SETBREAK.COM ON|OFF: sets whether DOS checks for Ctrl-C at every call
; (int 21h AX=3301h), as COMMAND.COM's BREAK does where the shell has
; none (DOSBox's; and DOSBox-X's own BREAK would take BREAK.COM ON for
; itself), then writes the state DOS reports (AX=3300h) to standard
; output: "BREAK is on" or "BREAK is off".  Status 0, or 1 when the
; command line is neither ON nor OFF.
        cpu     8086
        org     100h

        mov     si, 81h
        call    skip_blanks
        and     al, 0DFh                ; upper case
        cmp     al, 'O'
        jne     bad
        lodsb
        and     al, 0DFh
        mov     dl, 1
        cmp     al, 'N'
        je      .set
        mov     dl, 0
        cmp     al, 'F'
        jne     bad
.set:   mov     ax, 3301h
        int     21h
        mov     ax, 3300h
        int     21h
        test    dl, dl
        mov     dx, is_on
        jnz     .print
        mov     dx, is_off
.print: mov     ah, 09h
        int     21h
        mov     ax, 4C00h
        int     21h
bad:    mov     ax, 4C01h
        int     21h

is_on:  db      "BREAK is on", 13, 10, "$"
is_off: db      "BREAK is off", 13, 10, "$"

%include "blanks.inc"
