; CARDSNAP.COM: copy the first 512 pages of a paged memory card into a
; file, under MS-DOS 2 or later, on every x86 from the 8088.
;
;     CARDSNAP <addr> <file>
;
; The same tool as src/cardsnap.cpp, byte for byte in what it prints and
; writes.  Each way of ending has a status of its own, for batch files to
; test: src/status.h, which the build turns into status.inc.
;
; One segment, as DOS loads a .COM: CS = DS = ES = SS, the image at 100h
; past the program segment prefix (PSP), entered at its first byte.  The
; files below share that: DS = ES = CS and DF clear everywhere, but where
; a few lines borrow DS or ES and give it back.
;
; The files are the C++ core's, routine for routine and step for step:
; this one is src/cardsnap.cpp, card_window.asm and page_dump.asm the
; files of those names; what the core asks of the machine, as
; src/platform.h names it, is DOS's in dos/files.asm and dos/memory.asm,
; and what only DOS has in dos/start.asm and dos/breaks.asm.

        cpu     8086
        org     100h

%include "status.inc"
%include "dos/int21h.inc"

; The data follow the code in the file at once, the uninitialised data
; (not in the file) follow the data.
        section .text
text_start:
        section .data align=1
data_start:
        section .bss align=2

standard_output equ 1
standard_error  equ 2

; The pages of a dump, 0 to 511: counted by the dump (page_dump.asm), and
; named in its progress line and in the unsteady pages' message.
%assign page_count 512
%defstr page_count_text page_count

        section .text
%include "dos/start.asm"

; The run, step by step as the manual tells it.  Takes [argc], [addr]
; and [path]; never returns.
cardsnap_main:
        cmp     word [argc], 2
        je      .open
        mov     bx, standard_error
        mov     si, usage_text
        call    print
        mov     al, status_usage
        jmp     process_exit

        ; Opened before <addr> is read: the file is there whatever
        ; <addr> holds.
.open:
        call    file_open_for_output
        jnc     .read_address
        mov     dx, [path]
        call    complain3
        mov     al, status_open_failed
        jmp     process_exit

.read_address:
        mov     si, [addr]
        call    read_card_window
        jnc     .reach
        mov     si, bad_address_text
        mov     dx, [addr]
        mov     di, quote_stop_text
        call    complain3
        mov     al, status_bad_address
        jmp     close_and_exit

        ; Nothing is stored before both the rule of every PC and the
        ; machine itself have passed the place.
.reach:
        call    print_card_window
        call    card_place_refused
        jc      .unreachable
        call    memory_reach
        jnc     .banner
.unreachable:
        push    di
        push    dx
        push    si
        mov     si, cant_reach_text
        mov     dx, printed
        mov     di, colon_text
        call    complain3
        pop     si
        pop     dx
        pop     di
        call    print3
        mov     si, stop_text
        call    print
        mov     al, status_card_unreachable
        jmp     close_and_exit

.banner:
        mov     bx, standard_output
        mov     si, dumping_text
        mov     dx, printed
        mov     di, to_text
        call    print3
        mov     si, [path]
        call    print
        mov     si, banner_end_text
        call    print

        call    dump_pages
        cmp     al, dump_done
        je      end_whole_dump
        ; The progress line ends before the message, on standard output.
.cut_short:
        push    ax
        mov     bx, standard_output
        mov     si, line_end_text
        call    print
        pop     ax
        cmp     al, dump_interrupted
        jne     .write_failed
        mov     si, interrupted_text
        call    complain
        mov     al, status_interrupted
        jmp     close_and_exit
.write_failed:
        mov     si, cant_write_text
        mov     dx, [path]
        mov     di, quote_stop_text
        call    complain3
        mov     al, status_write_failed
        jmp     close_and_exit

; Every page is in the file.  Once it is synced, the file is read back
; where it can be and compared with the card (check_pages): only then
; does 0 promise that the file holds the card's image.  A difference
; outranks the unsteady pages and is told alone; a failed sync is 255,
; with no check, after the unsteady pages' message.  Takes [file],
; [path], [window_segment], [unsteady_count], [unsteady_first] and
; unsteady_map; never returns.
end_whole_dump:
        call    file_sync
        push    ax                      ; how it synced, for the end
        cmp     al, synced_to_read_back
        jne     .held
        call    check_pages
        jnc     .held
        ; A break during the pass, which only DOS looks for there (see
        ; check_pages), ends as a break during the dump does.
        cmp     ax, check_interrupted
        je      .interrupted
        push    ax
        mov     bx, standard_output
        mov     si, line_end_text
        call    print
        mov     si, quote_text
        mov     dx, [path]
        mov     di, not_held_text
        call    complain3
        pop     ax
        call    print_number
        mov     si, stop_text
        call    print
        mov     al, status_check_failed
        jmp     close_and_exit
.held:
        mov     al, status_done
        cmp     word [unsteady_count], 0
        je      .synced
        mov     bx, standard_output
        mov     si, line_end_text
        call    print
        call    print_unsteady
        mov     al, status_unsteady_pages
.synced:
        pop     dx
        cmp     dl, sync_failed
        jne     close_and_exit
        mov     al, status_close_failed
        jmp     close_and_exit
.interrupted:
        mov     al, dump_interrupted
        jmp     cardsnap_main.cut_short

; Takes [unsteady_count] and [unsteady_first]; gives the unsteady pages'
; message on standard error; destroys AX, BX, CX, DX, SI and DI.
print_unsteady:
        call    complain_name
        mov     ax, [unsteady_count]
        call    print_number
        mov     si, unsteady_text
        call    print
        mov     ax, [unsteady_first]
        call    print_number
        mov     si, stop_text
        jmp     print

; Past the open, every end closes the file first; what was written
; stays.  A whole dump is only whole once the close has worked.  Takes
; the status in AL; never returns.
close_and_exit:
        push    ax
        call    file_close
        pop     ax
        jnc     process_exit
        cmp     al, status_done
        je      .not_whole
        cmp     al, status_unsteady_pages
        jne     process_exit
.not_whole:
        mov     al, status_close_failed
        jmp     process_exit

line_feed       equ     10

; Takes the text at SI, up to its NUL, and the handle BX; gives it
; written, BX kept; destroys AX, CX, DX and SI.  A DOS console wants
; "\r\n" for a line end, as a C runtime's text mode gives it: each "\n"
; goes out as "\r\n"; a "\r" alone returns to the start of the line and
; stays so.  What DOS answers is not asked: the console is only a
; display.
print:
.line:
        mov     dx, si
.scan:
        lodsb
        cmp     al, line_feed
        je      .line_end
        test    al, al
        jnz     .scan
        jmp     write_up_to_si
.line_end:
        call    write_up_to_si
        mov     dx, crlf
        mov     cx, 2
        call    console_write
        jmp     .line

; Takes the bytes from DX up to the one before SI, the one that ended
; them, and the handle BX; gives them written, as console_write, BX and
; DX kept; destroys AX and CX.
write_up_to_si:
        mov     cx, si
        dec     cx
        sub     cx, dx
        jmp     console_write
        ; on into console_write

; Takes the text at SI; gives "cardsnap: " and it on standard error, BX
; = standard_error; destroys AX, CX, DX, SI and DI.
complain:
        mov     dx, no_text
        mov     di, dx
        ; on into complain3

; Takes the texts at SI, DX and DI; gives "cardsnap: " and them, in
; turn, on standard error, BX = standard_error: every message of the
; program's own starts so.  Destroys AX, CX, DX and SI.
complain3:
        push    si
        push    dx
        call    complain_name
        pop     dx
        pop     si
        ; on into print3

; Takes the texts at SI, DX and DI and the handle BX; gives them
; written in turn, BX kept; destroys AX, CX, DX and SI.
print3:
        push    di
        push    dx
        call    print
        pop     si
        call    print
        pop     si
        jmp     print

; Takes nothing; gives "cardsnap: " on standard error, and BX =
; standard_error for the rest of the message; destroys AX, CX, DX and SI.
complain_name:
        mov     bx, standard_error
        mov     si, name_text
        jmp     print

; Takes AX and the handle BX; gives AX in decimal, as "%u", written, BX
; kept; destroys AX, CX, DX, SI and DI.
print_number:
        mov     di, number_end
        mov     cx, 10
.digit:
        xor     dx, dx
        div     cx
        add     dl, '0'
        dec     di
        mov     [di], dl
        test    ax, ax
        jnz     .digit
        mov     si, di
        jmp     print

        section .data
crlf            db      13, 10
name_text       db      "cardsnap: ", 0
number          db      "00000"
number_end      db      0
sccs_id         db      "@(#)cardsnap", 9, "1.1 9/1/88", 0
usage_text      db      "usage: cardsnap <addr> <file>", 10
                db      "  <addr> is like 'dc'", 10
                db      "  <file> is filename", 10, 0
bad_address_text db     "bad address '", 0
cant_reach_text db      "can't reach the card at ", 0
colon_text      db      ": ", 0
dumping_text    db      "Dumping Card at ", 0
to_text         db      " to '", 0
banner_end_text db      "'", 10, 10, 0
unsteady_text   db      " of ", page_count_text, " pages read differently each time, the first page ", 0
interrupted_text db     "interrupted.", 10, 0
cant_write_text db      "can't write to '", 0
not_held_text   db      "' does not hold what the card shows, from page ", 0
quote_text      db      "'", 0
; "'.\n", from its second byte ".\n", from its third "\n", and from its
; fourth nothing.
quote_stop_text db      "'"
stop_text       db      "."
line_end_text   db      10
no_text         db      0

        section .text
%include "card_window.asm"
%include "page_dump.asm"
%include "dos/files.asm"
%include "dos/memory.asm"
%include "dos/breaks.asm"

        section .text
text_end:
        section .data
data_end:

; What DOS must give the program besides its image, for the room check
; (start.asm).  Not in the file.  The stack is the program's own from
; its start on, and the BIOS's, DOS's and resident programs' interrupt
; handlers run on it too: 1 KiB, where the program itself needs less
; than 100 bytes.
        section .bss
stack_size      equ     1024
                alignb  2
                resb    stack_size
program_end:

; The whole program in 3,072 bytes at most: a larger one stops the build.
; Small is what lets it go where a card is read: onto a floppy, a boot
; disk beside DOS, and into a machine with 12 KiB to spare, where image,
; page buffer (8 KiB) and stack must fit; a few hundred bytes more of
; code don't change what it fits.  bench/run reports the room left.
program_limit   equ     3072
%if (text_end - text_start) + (data_end - data_start) > program_limit
%error CARDSNAP.COM would be larger than 3,072 bytes
%endif
