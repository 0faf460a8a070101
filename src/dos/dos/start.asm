; The start: DOS jumps to the image's first byte with CS = DS = ES = SS
; = the PSP's segment, and SP where it likes.  Before the run itself:
; the room and the program's own stack, the handlers of Ctrl-C,
; Ctrl-Break and critical errors, the DOS version, the standard handles
; and the arguments.

; The program segment prefix (PSP) that DOS builds at offset 0.
psp_memory_top  equ     0002h           ; the first segment past the block
psp_tail_length equ     0080h
psp_tail        equ     0081h           ; the command tail, ending in CR
; The stack while the room is short, for the few calls that say so and
; end: down from the PSP's top, over its FCBs and its command tail
; (5Ch-FFh), which that path never reads.  Below 5Ch lie the fields
; DOS itself keeps, the saved vectors and the handles.
psp_stack_top   equ     0100h

; The versions: AH=30h's major in AL, and as dos_version holds them.
dos_2_major     equ     2               ; handles, AH=40h, AH=4Ch
dos_3_10        equ     030Ah           ; Fail at a critical error
dos_3_30        equ     031Eh           ; AH=68h, commit

; The room check, written out in place: a call would push its return
; onto the stack that it is there to check.  The word at PSP:0002h is
; the first segment past the memory DOS gave.  A .COM gets the largest
; free block, which may hold less than 64 KiB; then the page buffer and
; the stack must still fit past the image.  Gives SS:SP at the top of
; the program's own stack, or at psp_stack_top when the room is short;
; destroys AX, CX and DX.
%macro check_room 0
        mov     ax, [psp_memory_top]
        mov     dx, cs
        sub     ax, dx                  ; paragraphs, from the PSP on
        jb      %%short
        cmp     ax, 10000h / 16         ; the whole segment
        jae     %%room
        mov     cl, 4
        shl     ax, cl                  ; bytes
        cmp     ax, program_end
        jae     %%room
%%short:
        mov     ax, psp_stack_top
        jmp     %%stack
%%room:
        mov     ax, program_end
%%stack:
        mov     ss, dx
        mov     sp, ax
%endmacro

; Takes what DOS gives a .COM: the PSP, its command tail and the room at
; PSP:0002h; never returns.
start:
        ; DOS promises nothing of SP: a block under 64 KiB may get
        ; FFFEh, past its end, so nothing is pushed, not even by an
        ; interrupt, until SS:SP is the program's own; cli comes first,
        ; for an interrupt that arrives during the first instruction is
        ; taken at its end.  Nor of DF; every string instruction here
        ; counts up.
        cli
        cld
        check_room
        xor     ax, ax
        mov     es, ax
        call    install_break_handlers
        push    ds
        pop     es
        sti
        mov     ah, dos_get_version
        int     21h
        ; DOS 1 answers AL=0, and has no handles and no AH=4Ch: its
        ; message goes out through AH=09h, and int 20h ends the program.
        cmp     al, dos_2_major
        jae     .dos2
        mov     dx, old_dos_text
        mov     ah, dos_write_dollar
        int     21h
        call    put_back_ctrl_break
        int     20h
.dos2:
        xchg    al, ah
        mov     [dos_version], ax
        ; The stack's place is the room check's answer.
        cmp     sp, psp_stack_top
        je      .no_room
        call    prepare_console
        call    split_command_tail
        jmp     cardsnap_main
.no_room:
        mov     si, no_room_text
        call    complain
        mov     al, status_no_room
        jmp     process_exit

; PSP:80h holds the length of the command tail, PSP:81h the tail itself,
; as typed after the program's name, redirections taken out, ending in
; CR.  It starts with the space after the name when COMMAND.COM made it,
; but another program's EXEC may pass it without.  The words are copied
; out of the PSP, whose tail doubles as DOS's default disk transfer
; area, each at the place it had there: what parts them stays zero, and
; ends each word.  Takes the PSP's tail; gives [argc] and the first two
; words at [addr] and [path]; destroys AX, BX, CX, DX, SI and DI.
tail_max        equ     127
tab             equ     9
carriage_return equ     13

split_command_tail:
        mov     di, words
        mov     cx, (tail_max + 1) / 2
        xor     ax, ax
        rep     stosw
        mov     si, psp_tail
        mov     di, words
        mov     cl, [psp_tail_length]
        xor     ch, ch
        cmp     cx, tail_max
        jbe     .parted
        mov     cx, tail_max
.parted:
        mov     dl, 1                   ; the byte before was a separator
.next:
        jcxz    .done
        dec     cx
        lodsb
        cmp     al, carriage_return
        je      .done
        cmp     al, ' '
        je      .separator
        cmp     al, tab
        je      .separator
        test    dl, dl
        jz      .store
        call    add_argument
        mov     dl, 0
.store:
        stosb
        jmp     .next
.separator:
        mov     dl, 1
        inc     di
        jmp     .next
.done:
        ret

; Takes a word's start in DI; gives it counted, and kept when it is one
; of the first two: two is all the run takes, and more is a usage error
; that the count alone shows.  Destroys BX.
add_argument:
        mov     bx, [argc]
        inc     word [argc]
        cmp     bx, 2
        jae     .counted
        shl     bx, 1
        mov     [arguments + bx], di
.counted:
        ret

        section .data
old_dos_text    db      "cardsnap: needs DOS 2.0 or later.", 13, 10, "$"
no_room_text    db      "not enough memory.", 10, 0
; The major version in the high byte, the minor in the low: 031Eh
; for 3.30.
dos_version     dw      0
argc            dw      0

        section .bss
arguments:
addr            resw    1
path            resw    1
words           resb    tail_max + 1
        section .text
