; TYPEKEY.COM B|C: puts Ctrl-Break (0000h) or Ctrl-C (2E03h) into the
; BIOS keyboard buffer (int 16h AH=05h), as a key typed just before the
; next program starts.  Status 0, or 1 when the command line is neither
; or the buffer is full.
        cpu     8086
        org     100h

        mov     si, 81h
.space: lodsb
        cmp     al, ' '
        je      .space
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
        mov     ax, 4C00h
        int     21h
bad:    mov     ax, 4C01h
        int     21h
