; FINDRAM.COM: asks DOS, as CARDSNAP.COM does, where upper memory and
; the EMS page frame are, and writes to standard output a batch file
; that sets their address bytes, and the ones two below them, whose
; windows lie before them with only the registers inside, and whether
; upper memory was linked when it asked (AX=5802h):
;     SET UMB=D0  SET UMBREG=CE  SET EMS=E0  SET EMSREG=DE  SET LINKED=00
; A place that is not there is set empty.
        cpu     8086
        org     100h

        cld
        ; Upper memory: the first block at or past A000 that is not DOS's
        ; "SC" gap, with upper memory linked for the walk.
        mov     ax, 5802h
        int     21h
        jc      ems
        mov     [linked], al
        mov     byte [link_found], 1
        mov     ax, 5803h
        mov     bx, 1
        int     21h
        jc      ems
        mov     ax, 5200h
        int     21h
        mov     ax, [es:bx - 2]
walk:   mov     es, ax
        cmp     byte [es:0], 'M'
        je      .header
        cmp     byte [es:0], 'Z'
        jne     unlink
.header:
        cmp     ax, 0A000h
        jb      .next
        cmp     word [es:1], 8
        jne     found
        cmp     word [es:8], "SC"
        jne     found
.next:  cmp     byte [es:0], 'Z'
        je      unlink
        add     ax, [es:3]
        inc     ax
        jmp     walk
found:  add     ax, 0FFh                ; the first 4 KiB inside the block
        mov     [umb], ah
        mov     byte [umb_found], 1
unlink: mov     ax, 5803h
        mov     bl, [linked]
        xor     bh, bh
        int     21h

        ; The page frame, when an EMS driver's name is in int 67h's segment.
ems:    push    ds
        pop     es
        mov     ax, 3567h
        int     21h
        mov     di, 0Ah
        mov     si, emm_name
        mov     cx, 8
        repe cmpsb
        jne     print
        mov     ax, 4100h
        int     67h
        test    ah, ah
        jnz     print
        mov     [ems_byte], bh
        mov     byte [ems_found], 1

print:  push    ds
        pop     es
        mov     dx, set_umb
        mov     al, [umb]
        mov     ah, [umb_found]
        call    setting
        mov     dx, set_umbreg
        mov     al, [umb]
        sub     al, 2
        mov     ah, [umb_found]
        call    setting
        mov     dx, set_ems
        mov     al, [ems_byte]
        mov     ah, [ems_found]
        call    setting
        mov     dx, set_emsreg
        mov     al, [ems_byte]
        sub     al, 2
        mov     ah, [ems_found]
        call    setting
        mov     dx, set_linked
        mov     al, [linked]
        mov     ah, [link_found]
        call    setting
        mov     ax, 4C00h
        int     21h

; Writes the $-ended text at DX, then AL in two hex digits when AH is
; not 0, then CR LF.
setting:
        push    ax
        mov     ah, 09h
        int     21h
        pop     ax
        test    ah, ah
        jz      .end
        mov     ah, al
        mov     cl, 4
        shr     al, cl
        call    digit
        mov     al, ah
        and     al, 0Fh
        call    digit
.end:   mov     dx, crlf
        mov     ah, 09h
        int     21h
        ret

digit:  push    ax
        mov     bx, hex
        xlatb
        mov     dl, al
        mov     ah, 02h
        int     21h
        pop     ax
        ret

emm_name:   db  "EMMXXXX0"
hex:        db  "0123456789ABCDEF"
set_umb:    db  "SET UMB=$"
set_umbreg: db  "SET UMBREG=$"
set_ems:    db  "SET EMS=$"
set_emsreg: db  "SET EMSREG=$"
set_linked: db  "SET LINKED=$"
crlf:       db  13, 10, "$"
linked:     db  0
link_found: db  0
umb:        db  0
umb_found:  db  0
ems_byte:   db  0
ems_found:  db  0
