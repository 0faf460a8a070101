; FAULT.COM: stays resident and makes one DOS call of the program run
; after it go wrong, as a failing disk or a Ctrl-C does under DOS:
;
;     FAULT <call> <n> <answer>
;
; <call>    W a write of 8,192 bytes, O a write to standard output,
;           N the create of a new file (AH=3Ch), X a close (AH=3Eh),
;           R a read of 8,192 bytes (AH=3Fh), as the check pass reads
; <n>       which of them, counted from 1 (up to 255)
; <answer>  C: int 23h, as DOS raises it when it sees Ctrl-C; then the
;           call goes on.
;           K, B or F: Ctrl-C (2E03h), Ctrl-Break (0000h) or F11 (8500h)
;           put into the BIOS keyboard buffer (int 16h AH=05h), as a key
;           typed during the call; then the call goes on.
;           A, R, I or F: int 24h, a critical error, which this program's
;           own int 24h handler (the one before the program's, which the
;           program chains to) answers with Abort, Retry, Ignore or Fail
;           in place of DOS's prompt.
;
; What the program's handler returns is then done as DOS does it: Retry
; makes the call again, Fail ends it with the carry set and AX=53h,
; Ignore with the carry clear and AX=CX (a write's whole count) without
; making it, Abort ends the program with status 0.  Int 24h gets the
; registers DOS gives: AH bit 0 set (a write), and from DOS 3.10 on, which
; brought Fail, bits 3-5 (Fail, Retry and Ignore allowed); AL 2 (drive
; C:); DI 0Ah (a write fault); BP:SI a block device's header.  Fail where
; AH does not offer it (DOS 2 and 3.00) is Abort.  The fault comes once;
; the next FAULT arms it again.
;
; While resident it also sends every write to standard error to standard
; output, so that one redirection catches both, in order.
;
; A second FAULT finds the first one resident (int 21h AX=FA57h answers
; AX=57FAh, with its segment in ES), arms it and ends, instead of staying
; as well.  Status 0, or 1 when the command line is not understood.
        cpu     8086
        org     100h

BREAK   equ     0FFh                    ; answer: int 23h
KEY     equ     0FEh                    ; answer: the key in key

        jmp     install

old21:  dw      0, 0
call_:  db      0                       ; W, O, N, X or R
count:  db      0                       ; the calls before the fault; 0: none
answer: db      0                       ; int 24h's AL, BREAK or KEY
offered: db     0                       ; the AH given to int 24h
reply:  db      0
key:    dw      0
device: dw      0FFFFh, 0FFFFh, 0000h, 0, 0
        db      1
        db      "FAULT  "

hook24:
        mov     al, [cs:answer]
        iret

hook21:
        cmp     ax, 0FA57h
        jne     .ours
        push    cs
        pop     es
        mov     ax, 57FAh
        iret
.ours:  cmp     ah, 40h
        jne     match
        cmp     bx, 2
        jne     match
        mov     bx, 1
        pushf
        call    far [cs:old21]
        mov     bx, 2
        jc      carry_set
        jmp     carry_clear

match:  cmp     byte [cs:count], 0
        je      pass
        cmp     byte [cs:call_], 'N'
        jne     .close
        cmp     ah, 3Ch
        je      hit
        jmp     pass
.close: cmp     byte [cs:call_], 'X'
        jne     .write
        cmp     ah, 3Eh
        je      hit
        jmp     pass
.write: cmp     byte [cs:call_], 'R'
        jne     .written
        cmp     ah, 3Fh
        jne     pass
        jmp     .page
.written:
        cmp     ah, 40h
        jne     pass
        cmp     byte [cs:call_], 'O'
        jne     .page
        cmp     bx, 1
        je      hit
        jmp     pass
.page:  cmp     cx, 2000h
        jne     pass
hit:    dec     byte [cs:count]
        jnz     pass
        cmp     byte [cs:answer], BREAK
        jne     .key
        int     23h
        jmp     pass
.key:   cmp     byte [cs:answer], KEY
        jne     critical
        push    ax
        push    cx
        mov     ah, 05h
        mov     cx, [cs:key]
        int     16h
        pop     cx
        pop     ax
pass:   jmp     far [cs:old21]

critical:
        push    ax
        push    bx
        push    cx
        push    dx
        push    si
        push    di
        push    bp
        push    ds
        push    es
        mov     ax, 3000h               ; AL the major version, AH the minor
        pushf
        call    far [cs:old21]
        mov     bl, 01h
        cmp     al, 3
        jb      .offer
        ja      .fail
        cmp     ah, 10
        jb      .offer
.fail:  mov     bl, 39h
.offer: mov     [cs:offered], bl
        mov     ah, bl
        mov     al, 2
        mov     di, 0Ah
        mov     bp, cs
        mov     si, device
        int     24h
        mov     [cs:reply], al
        pop     es
        pop     ds
        pop     bp
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        cmp     byte [cs:reply], 1
        je      hook21
        cmp     byte [cs:reply], 0
        je      ignored
        cmp     byte [cs:reply], 3
        jne     abort
        test    byte [cs:offered], 08h
        jz      abort
        mov     ax, 53h
        jmp     carry_set
ignored:
        mov     ax, cx
        jmp     carry_clear
abort:
        mov     ax, 4C00h
        jmp     pass

; Out of int 21h with the carry as given, the other flags as they were.
carry_set:
        push    bp
        mov     bp, sp
        or      word [bp + 6], 1
        pop     bp
        iret
carry_clear:
        push    bp
        mov     bp, sp
        and     word [bp + 6], 0FFFEh
        pop     bp
        iret

; Not kept resident: the command line, and the hooking.
install:
        mov     si, 81h
        call    skip_blanks
        cmp     al, 'W'
        je      .call
        cmp     al, 'O'
        je      .call
        cmp     al, 'N'
        je      .call
        cmp     al, 'X'
        je      .call
        cmp     al, 'R'
        jne     bad
.call:  mov     bh, al
        call    skip_blanks
        xor     bl, bl
.digit: sub     al, '0'
        cmp     al, 9
        ja      bad
        mov     cl, al
        mov     al, 10
        mul     bl
        add     al, cl
        mov     bl, al
        lodsb
        cmp     al, ' '
        jne     .digit
        test    bl, bl
        jz      bad
        call    skip_blanks
        mov     di, answers
.find:  cmp     byte [di], 0
        je      bad
        cmp     al, [di]
        je      .found
        add     di, 4
        jmp     .find
.found: mov     dl, [di + 1]
        mov     bp, [di + 2]
        push    bx
        mov     ax, 0FA57h
        int     21h
        pop     bx
        cmp     ax, 57FAh
        jne     .stay
        mov     [es:call_], bh
        mov     [es:count], bl
        mov     [es:answer], dl
        mov     [es:key], bp
        mov     ax, 4C00h
        int     21h
.stay:  push    ds
        pop     es
        mov     [call_], bh
        mov     [count], bl
        mov     [answer], dl
        mov     [key], bp
        call    hook_int21
        ; DOS puts int 24h back from the PSP at the end, TSR or not.
        mov     ax, 2524h
        mov     dx, hook24
        int     21h
        mov     word [12h], hook24
        mov     [14h], cs
        jmp     stay_resident
bad:
        mov     ax, 4C01h
        int     21h

; Each answer's letter, what goes into answer, and the key it puts in.
answers:
        db      'C', BREAK
        dw      0
        db      'K', KEY
        dw      2E03h
        db      'B', KEY
        dw      0000h
        db      'F', KEY
        dw      8500h                   ; F11, an enhanced keyboard's own key
        db      'A', 2
        dw      0
        db      'R', 1
        dw      0
        db      'I', 0
        dw      0
        db      'F', 3
        dw      0
        db      0

%include "resident.inc"
%include "blanks.inc"
