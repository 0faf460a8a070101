; The dump itself: pages 0 to 511 through the window into the file, with
; a page count kept up to date on one console line, and the check pass
; that reads the file back against the card.  As src/page_dump.cpp,
; routine for routine.  Two int 21h calls a page in the dump: the count,
; then the page; one in the check pass.

; A page that has not read the same twice in this many reads of the
; window is not going to: the card or the bus is at fault.
reads_per_page_max equ  8

; How the dump ended, in AL.  It stops at a page that could not be
; written whole, or before the next page once Ctrl-C was asked for; the
; pages before it stay in the file.
dump_done       equ     0
dump_write_failed equ   1
dump_interrupted equ    2

; Takes [window_segment] and [file]; gives AL how the dump ended, and
; [unsteady_count], [unsteady_first] and unsteady_map; destroys every
; other register but the segment registers.  The C++ makes the progress
; text's total and clears the unsteady pages first; here the text, the
; count and the first page are the file's data, as the build made them,
; for one dump a run, and only the map, past the image, where DOS clears
; nothing, is cleared.
dump_pages:
        mov     di, unsteady_map
        mov     cx, unsteady_map_size / 2
        xor     ax, ax
        rep     stosw
        mov     word [page], 0
.page:
        call    interrupt_requested
        jc      .interrupted
        call    print_count
        mov     bx, standard_output
        mov     cx, progress_length
        mov     dx, progress
        call    console_write
        mov     ax, [page]
        call    select_page
        call    read_steady_page
        jnc     .write
        mov     ax, [page]
        call    mark_unsteady
.write:
        mov     cx, page_size
        mov     dx, page_buffer
        call    file_write
        jc      .write_failed
        inc     word [page]
        cmp     word [page], page_count
        jb      .page
        mov     al, dump_done
        ret
.write_failed:
        mov     al, dump_write_failed
        ret
.interrupted:
        mov     al, dump_interrupted
        ret

; Takes [window_segment]; gives a copy of the window in the page buffer,
; and a second read compared with it, in pairs, until a pair agrees: CF
; clear then.  A steady page costs exactly two reads.  A page that never
; agrees leaves its last copy in the buffer, CF set: with one page
; buffer there is nothing to vote with.  Destroys CX, SI, DI and BP.
read_steady_page:
        mov     bp, reads_per_page_max / 2
.pair:
        mov     cx, page_size
        mov     di, page_buffer
        call    memory_read
        mov     cx, page_size
        mov     di, page_buffer
        call    memory_equal
        je      .steady
        dec     bp
        jnz     .pair
        stc
        ret
.steady:
        clc
        ret

; The check pass: the file, read back page by page once it is on the
; disk, against the card once more.  Each page is selected again, in the
; dump's order, and a page of the file read into the page buffer and
; compared with the window: the third read of a steady page, exact, with
; no check value to collide.  A page that never read the same twice is
; read back but not compared: its bytes are only its last read.  Past
; the first page that differs or can't be read back whole, the pages are
; only selected: the card ends on page 511 as after the dump, and the
; file, read in order, can't be trusted to stand at the next page.
; Whether the file or the card changed, no compare can tell.
;
; Takes [file], read back from its start, [window_segment] and
; unsteady_map; gives CF set and AX the first page that differs, or
; check_interrupted; or CF clear and AX page_count.  Destroys BX, CX,
; DX, SI, DI and BP.
;
; One step more than the C++ pass, first on each page: a Ctrl-C or
; Ctrl-Break is looked for, as in the dump, and stops the pass before
; the next page, the dump whole but not checked.  On Linux the system
; ends the program at a Ctrl-C; DOS leaves it to the program.
check_interrupted equ   0FFFFh

check_pages:
        mov     word [page], 0
        mov     bp, page_count          ; the first page that differs
.page:
        call    interrupt_requested
        jc      .interrupted
        mov     ax, [page]
        call    select_page
        cmp     bp, page_count
        jne     .next
        mov     cx, page_size
        mov     dx, page_buffer
        call    file_read
        jc      .differs
        mov     ax, [page]
        call    is_unsteady
        jnz     .next
        mov     cx, page_size
        mov     di, page_buffer
        call    memory_equal
        je      .next
.differs:
        mov     bp, [page]
.next:
        inc     word [page]
        cmp     word [page], page_count
        jb      .page
        mov     ax, bp
        cmp     ax, page_count
        ret
.interrupted:
        mov     ax, check_interrupted
        ret

; Takes the page AX (0 to 511), which read differently each time; gives
; it counted in [unsteady_count], kept in [unsteady_first] when it is the
; first, and marked in unsteady_map; destroys AX, BX and CL.
mark_unsteady:
        cmp     word [unsteady_count], 0
        jne     .counted
        mov     [unsteady_first], ax
.counted:
        inc     word [unsteady_count]
        call    is_unsteady
        or      [unsteady_map + bx], al
        ret

; Takes the page AX (0 to 511); gives ZF clear when it is marked in the
; unsteady pages' map, a bit a page, and BX its byte's offset there and
; AL its bit, for mark_unsteady to set; destroys CL.
is_unsteady:
        mov     bx, ax
        mov     cl, 3
        shr     bx, cl
        and     al, 7
        mov     cl, al
        mov     al, 1
        shl     al, cl
        test    [unsteady_map + bx], al
        ret

; Takes nothing; gives the next page's number in the progress text, "%3d"
; as the C++ prints it: the digits counted up in place, a space before
; the first digit read as 0.  Destroys AL and BX.
print_count:
        mov     bx, progress_count + 2
.carry:
        mov     al, [bx]
        cmp     al, ' '
        jne     .digit
        mov     al, '0'
.digit:
        inc     al
        cmp     al, '9'
        jbe     .counted
        mov     byte [bx], '0'
        dec     bx
        jmp     .carry
.counted:
        mov     [bx], al
        ret

        section .data
; "\rPage nnn of 512.", one console write a page: the line is shown
; whole, and the console costs one call.
progress        db      13, "Page "
progress_count  db      "  0 of ", page_count_text, "."
progress_length equ     $ - progress
unsteady_count  dw      0
unsteady_first  dw      0

        section .bss
page            resw    1
; The pages that never read the same twice, which the check pass leaves
; out: cleared by dump_pages, as DOS doesn't clear what lies past the
; image.
unsteady_map_size equ   page_count / 8
unsteady_map    resb    unsteady_map_size
                alignb  2
page_buffer     resb    page_size
        section .text
