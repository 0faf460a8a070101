; The start: DOS jumps to the image's first byte with CS = DS = ES = SS
; = the PSP's segment and SP near the top of the memory it gave.  Before
; the run itself: the DOS version, the room, the standard handles, the
; arguments and the handlers of Ctrl-C and of critical errors.

start:
        ; DOS promises nothing of DF; every string instruction here
        ; counts up.
        cld
        mov     ah, 30h
        int     21h
        ; DOS 1 answers AL=0, and has no handles and no AH=4Ch: its
        ; message goes out through AH=09h, and int 20h ends the program.
        cmp     al, 2
        jae     .dos2
        mov     dx, old_dos_text
        mov     ah, 09h
        int     21h
        int     20h
.dos2:
        xchg    al, ah
        mov     [dos_version], ax
        call    check_room
        call    prepare_console
        call    split_command_tail
        ; Before the file is opened, so that a critical error at its
        ; create can't end the program as if it had done its work.
        call    install_break_handlers
        jmp     cardsnap_main

; The word at PSP:0002h is the first segment past the memory DOS gave.
; A .COM gets the largest free block, which may hold less than 64 KiB;
; then the page buffer and the stack (SP is near that top) must still
; fit past the image.  Nothing is opened yet.
check_room:
        mov     ax, [0002h]
        mov     dx, cs
        sub     ax, dx                  ; paragraphs, from the PSP on
        jb      .no_room
        cmp     ax, 10000h / 16         ; the whole segment
        jae     .room
        mov     cl, 4
        shl     ax, cl                  ; bytes
        cmp     ax, program_end
        jb      .no_room
.room:
        ret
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
; ends each word.
tail_max equ 127

split_command_tail:
        mov     di, words
        mov     cx, (tail_max + 1) / 2
        xor     ax, ax
        rep     stosw
        mov     si, 81h
        mov     di, words
        mov     cl, [80h]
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
        cmp     al, 13
        je      .done
        cmp     al, ' '
        je      .separator
        cmp     al, 9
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

; A word starts at DI.  Only the first two are kept: two is all the run
; takes, and more is a usage error that the count alone shows.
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
dos_major       equ     dos_version + 1
argc            dw      0

        section .bss
arguments:
addr            resw    1
path            resw    1
words           resb    tail_max + 1
        section .text
