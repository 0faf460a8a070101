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
        call    give_back_memory
        call    word_
        mov     dx, di                  ; the file
        cmp     byte [si], 0Dh
        je      failed
        mov     byte [si], 0
        inc     si
        call    take_program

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

        call    run_program
        mov     ah, 4Ch
        int     21h
failed: mov     ax, 4C01h
        int     21h

%include "exec.inc"
