; TYPEKEY.COM B|C|?: B and C put Ctrl-Break (0000h) or Ctrl-C (2E03h)
; into the BIOS keyboard buffer (int 16h AH=05h), as a key typed just
; before the next program starts; ? takes the key that waits there, with
; the enhanced keyboard's calls (AH=11h, AH=10h), which give every key,
; and writes it to standard output as four hex digits and CR LF, or
; "none".  Status 0, or 1 when the command line is none of these or the
; buffer is full.
        cpu     8086
        org     100h

        mov     si, 81h
        call    skip_blanks
        cmp     al, '?'
        je      waiting
        and     al, 0DFh                ; upper case
        mov     cx, 0000h
        cmp     al, 'B'
        je      .type
        mov     cx, 2E03h
        cmp     al, 'C'
        jne     bad
.type:  mov     ah, 05h
        int     16h
        test    al, al                  ; 1: the buffer is full
        jnz     bad
        jmp     done

waiting:
        mov     dx, none
        mov     ah, 11h
        int     16h
        jz      .print
        mov     ah, 10h
        int     16h
        mov     di, digits
        mov     cx, 4
.digit: push    cx
        mov     cl, 4
        rol     ax, cl
        pop     cx
        mov     bx, ax
        and     bx, 0Fh
        mov     bl, [hex + bx]
        mov     [di], bl
        inc     di
        loop    .digit
        mov     dx, digits
.print: mov     ah, 09h
        int     21h
done:   mov     ax, 4C00h
        int     21h
bad:    mov     ax, 4C01h
        int     21h

hex:    db      "0123456789ABCDEF"
digits: db      "0000", 13, 10, "$"
none:   db      "none", 13, 10, "$"

%include "blanks.inc"
