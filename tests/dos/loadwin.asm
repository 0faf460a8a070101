; LOADWIN.COM: puts the bytes of WINDOW.BIN at D000:0000, the window of
; the card that the DOSBox run pretends to have there, and the three
; bytes past the window over its registers.  Status 0, or 1 when
; WINDOW.BIN can't be read whole.
        cpu     8086
        org     100h

length  equ     2003h

        mov     ax, 3D00h               ; open for reading
        mov     dx, name
        int     21h
        jc      failed
        mov     bx, ax
        mov     ax, 3F00h               ; read, straight into D000
        mov     cx, length
        xor     dx, dx
        push    ds
        mov     si, 0D000h
        mov     ds, si
        int     21h
        pop     ds
        jc      failed
        cmp     ax, length
        jne     failed
        mov     ax, 3E00h
        int     21h
        mov     ax, 4C00h
        int     21h
failed:
        mov     ax, 4C01h
        int     21h

name:   db      "WINDOW.BIN", 0
