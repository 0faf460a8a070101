; PEEK.COM <xx> <file>: writes the three bytes at xx00:2000, where the
; registers of a card at address byte xx are, page_low, the byte between
; and page_high, to <file>: what a dump left there, or that a run stored
; nothing there.  Status 0, or 1 on a bad command line or a file that
; can't be written.
        cpu     8086
        org     100h

        mov     si, 82h                 ; the tail, past its leading space
        call    nibble
        mov     ah, al
        call    nibble
        mov     cl, 4
        shl     ah, cl
        or      ah, al
        xor     al, al
        push    ds
        mov     ds, ax
        mov     ax, [2000h]
        mov     cl, [2002h]
        pop     ds
        mov     [bytes], ax
        mov     [bytes + 2], cl
        cmp     byte [si], ' '
        jne     failed
        inc     si
        mov     dx, si                  ; the name, ended by the tail's CR
.name:  cmp     byte [si], 0Dh
        je      .named
        inc     si
        jmp     .name
.named: mov     byte [si], 0
        mov     ax, 3C00h
        xor     cx, cx
        int     21h
        jc      failed
        mov     bx, ax
        mov     ax, 4000h
        mov     cx, 3
        mov     dx, bytes
        int     21h
        jc      failed
        mov     ax, 3E00h
        int     21h
        mov     ax, 4C00h
        int     21h
failed: mov     ax, 4C01h
        int     21h

; The hex digit at SI, in AL; SI moves past it.
nibble: lodsb
        sub     al, '0'
        cmp     al, 9
        jbe     .done
        and     al, 0DFh                ; a-f as A-F
        sub     al, 'A' - '0' - 10
        cmp     al, 15
        ja      failed
.done:  ret

bytes:  db      0, 0, 0
