; ERRTO.COM <file> <program> [<arguments>]: runs <program>, named in
; full (CARDSNAP.COM), with the rest of the line as its command tail and
; its standard error going to the new <file>, then ends with the
; program's status.  DOS's command line can send standard output to a
; file but not standard error, where the program's messages go.  Held to
; the 8086's instructions: it runs on the oldest processors too.
; Status 1 when <file> can't be made or <program> can't be run.
        cpu     8086
        org     100h

        cld
        mov     ax, 4A00h               ; all but its own 64 KiB given back
        mov     bx, 1000h
        int     21h
        jc      failed
        mov     si, 81h
        call    word_
        mov     dx, di                  ; the file
        cmp     byte [si], 0Dh
        je      failed
        mov     byte [si], 0
        inc     si
        call    word_
        mov     [program], di
        mov     bx, si                  ; the name's end

        ; The command tail: its length, what follows the name, a CR.
        mov     di, tail + 1
        xor     cx, cx
.copy:  lodsb
        stosb
        cmp     al, 0Dh
        je      .copied
        inc     cx
        jmp     .copy
.copied:
        mov     [tail], cl
        mov     byte [bx], 0

        push    dx
        mov     ax, 3E00h               ; standard error closed: the file
        mov     bx, 2                   ; made next takes its handle, the
        int     21h                     ; lowest one free
        pop     dx
        mov     ax, 3C00h
        xor     cx, cx
        int     21h
        jc      failed
        cmp     ax, 2
        jne     failed

        mov     ax, cs
        mov     [block_tail + 2], ax
        mov     [block_fcb1 + 2], ax
        mov     [block_fcb2 + 2], ax
        mov     [saved_sp], sp
        mov     ax, 4B00h
        mov     dx, [program]
        mov     bx, block
        int     21h
        mov     bx, cs                  ; DOS 2 keeps no register but CS:IP
        mov     ss, bx
        mov     sp, [cs:saved_sp]
        mov     ds, bx
        mov     es, bx
        jc      failed
        mov     ax, 4D00h               ; the program's status, in AL
        int     21h
        mov     ah, 4Ch
        int     21h
failed: mov     ax, 4C01h
        int     21h

; The word at SI, past any spaces: its start in DI, SI at the space or
; CR after it.  Status 1 when the line ends first.
word_:  lodsb
        cmp     al, ' '
        je      word_
        cmp     al, 0Dh
        je      failed
        lea     di, [si - 1]
.rest:  lodsb
        cmp     al, ' '
        je      .end
        cmp     al, 0Dh
        jne     .rest
.end:   dec     si
        ret

program:        dw      0
saved_sp:       dw      0
; EXEC's parameter block: the environment (the one of this program), the
; command tail and the two FCBs of this program's PSP.
block:          dw      0
block_tail:     dw      tail, 0
block_fcb1:     dw      5Ch, 0
block_fcb2:     dw      6Ch, 0
tail:           times 130 db 0
