; BLOCK.COM <paragraphs> <program> [<arguments>]: runs <program>, named
; in full (CARDSNAP.COM), in a block of memory of the given size (hex
; paragraphs, under 1000h: less than 64 KiB) with the rest of the line
; as its command tail, and the memory past that block holding a pattern;
; then writes PAST.BIN and ends with the program's status.  PAST.BIN: the
; block's segment (where DOS puts the program's environment, then the
; program), the segment of the memory past it, then the first 1100h
; paragraphs of that memory, which held byte i % 251 at its offset i
; before the run.  Status 1 when the memory can't be laid out, <program>
; can't be run or PAST.BIN can't be written.
        cpu     8086
        org     100h

PAST_PARAGRAPHS equ     1100h           ; all that a segment from the block reaches

        cld
        call    give_back_memory
.space: lodsb
        cmp     al, ' '
        je      .space
        xor     bx, bx
.digit: call    nibble
        jc      .sized
        mov     cl, 4
        shl     bx, cl
        or      bl, al
        lodsb
        jmp     .digit
.sized: mov     [size], bx
        dec     si
        call    take_program

        ; The block, then all the rest, whose start gets the pattern; the
        ; block is given back, the largest free one for EXEC to take.
        mov     ah, 48h
        mov     bx, [size]
        int     21h
        jc      failed
        mov     [hole], ax
        mov     ah, 48h
        mov     bx, 0FFFFh
        int     21h
        cmp     bx, PAST_PARAGRAPHS
        jb      failed
        mov     ah, 48h
        int     21h
        jc      failed
        mov     [past], ax
        xor     dl, dl                  ; the pattern's next byte
        mov     bp, PAST_PARAGRAPHS / 100h
.fill:  mov     es, ax
        xor     di, di
        mov     cx, 1000h
.byte:  mov     [es:di], dl
        inc     di
        inc     dl
        cmp     dl, 251
        jb      .next
        xor     dl, dl
.next:  loop    .byte
        add     ax, 100h
        dec     bp
        jnz     .fill
        mov     es, [hole]
        mov     ah, 49h
        int     21h
        push    cs
        pop     es
        jc      failed

        call    run_program
        mov     [status], al

        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, past_name
        int     21h
        jc      failed
        mov     bx, ax
        mov     ah, 40h
        mov     cx, 4
        mov     dx, hole
        int     21h
        jc      failed
        mov     bp, PAST_PARAGRAPHS / 100h
        mov     dx, [past]
.write: push    ds
        mov     ds, dx
        xor     dx, dx
        mov     ah, 40h
        mov     cx, 1000h
        int     21h
        mov     dx, ds
        pop     ds
        jc      failed
        add     dx, 100h
        dec     bp
        jnz     .write
        mov     ah, 3Eh
        int     21h
        mov     al, [status]
        mov     ah, 4Ch
        int     21h
failed: mov     ax, 4C01h
        int     21h

; The hex digit in AL: CF clear and its value in AL, or CF set.
nibble: sub     al, '0'
        cmp     al, 9
        jbe     .done
        and     al, 0DFh                ; a-f as A-F
        sub     al, 'A' - '0' - 10
        cmp     al, 10
        jb      .not
        cmp     al, 15
        ja      .not
.done:  clc
        ret
.not:   stc
        ret

past_name:      db      "PAST.BIN", 0
status:         db      0
size:           dw      0
hole:           dw      0
past:           dw      0

%include "exec.inc"
