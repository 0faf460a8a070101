; The dump itself: pages 0 to 511 through the window into the file, with
; a page count kept up to date on one console line.  Two int 21h calls a
; page: the count, then the page.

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
; other register but the segment registers.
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
        cmp     word [unsteady_count], 0
        jne     .counted
        mov     ax, [page]
        mov     [unsteady_first], ax
.counted:
        inc     word [unsteady_count]
        mov     ax, [page]
        call    unsteady_bit
        or      [unsteady_map + bx], al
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

; Takes the page AX (0 to 1023); gives it in the window: one byte store
; to each register, page_low always first; nothing is read back and
; nothing waited for.  Destroys AH.
select_page:
        push    es
        mov     es, [window_segment]
        mov     [es:page_low], al
        and     ah, 3
        mov     [es:page_high], ah
        pop     es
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

; One string instruction over the whole window at DX:0000 and the page
; buffer: "rep movsw" copies the window into it, "repe cmpsw" compares
; them, ZF set when they agree.  DS is the window's for the instruction
; alone, so that the program's data stay at hand around it; DS, not a
; segment prefix, since an 8086 or 8088 interrupted in a REP with a
; prefix goes on without it.  A macro, not a routine: a call and a
; return a read would cost the dump's loop for nothing.  Destroys SI, DI
; and CX.
%macro window_and_buffer 1
        xor     si, si
        mov     di, page_buffer
        mov     cx, page_size / 2
        push    ds
        mov     ds, dx
        %1
        pop     ds
%endmacro

; Takes [window_segment]; gives a copy of the window in the page buffer,
; and a second read compared with it, in pairs, until a pair agrees: CF
; clear then.  A steady page costs exactly two reads.  A page that never
; agrees leaves its last copy in the buffer, CF set: with one page
; buffer there is nothing to vote with.  Destroys CX, DX, SI, DI and BP.
read_steady_page:
        mov     dx, [window_segment]
        mov     bp, reads_per_page_max / 2
.pair:
        window_and_buffer rep movsw
        window_and_buffer repe cmpsw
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
; compared with the window by one repe cmpsw.  A page that never read the
; same twice is read back but not compared: its bytes are only its last
; read.  Past the first page that differs or can't be read back whole,
; the pages are only selected: the card ends on page 511 as after the
; dump, and the file, read in order, can't be trusted to stand at the
; next page.  A Ctrl-C or Ctrl-Break is looked for once a page, as in
; the dump: the pass stops before the next page, the dump whole but not
; checked.  Gives CF set and AX the first page that differs, or
; check_interrupted; or CF clear and AX page_count.  Whether the file or
; the card changed, no compare can tell.  Destroys BX, CX, DX, SI, DI
; and BP.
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
        call    unsteady_bit
        test    [unsteady_map + bx], al
        jnz     .next
        mov     dx, [window_segment]
        window_and_buffer repe cmpsw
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

; Page AX (0 to 511) in the unsteady pages' map, a bit a page: gives BX
; its byte's offset and AL its bit; destroys CL.
unsteady_bit:
        mov     bx, ax
        mov     cl, 3
        shr     bx, cl
        and     al, 7
        mov     cl, al
        mov     al, 1
        shl     al, cl
        ret

        section .data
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
