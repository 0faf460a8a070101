; The console, the output file and the process's end, through int 21h.

; The console can't be a way into the dump.  A parent may close its
; handle 0, 1 or 2 before it runs the program, and DOS would then hand
; that handle to the dump's file, and the banner and the counts with it.
; So each one closed gets NUL, which DOS opens on the lowest free handle:
; the closed one, as those below it are open.
prepare_console:
        xor     bx, bx
.handle:
        mov     ax, 4400h
        int     21h
        jnc     .open
        cmp     ax, 6                   ; invalid handle: closed
        jne     .open
        mov     ax, 3D02h
        mov     dx, nul_name
        int     21h
.open:
        inc     bx
        cmp     bx, standard_error
        jbe     .handle
        ret

; Writes the text at SI, up to its NUL, to the handle BX.  A DOS console
; wants "\r\n" for a line end, as a C runtime's text mode gives it: each
; "\n" goes out as "\r\n"; a "\r" alone returns to the start of the line
; and stays so.
print:
.line:
        mov     dx, si
.scan:
        lodsb
        cmp     al, 10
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

; The bytes from DX up to the one before SI, the one that ended them.
write_up_to_si:
        mov     cx, si
        dec     cx
        sub     cx, dx
        ; on into console_write

; CX bytes at DX to the handle BX, standard_output or standard_error.
; Nothing is asked for nothing: on DOS a write of no bytes cuts the file
; off where it stands.
console_write:
        jcxz    .none
        mov     ah, 40h
        int     21h
.none:
        ret

; "cardsnap: " and the text at SI on standard error.
complain:
        mov     dx, no_text
        mov     di, dx
        ; on into complain3

; "cardsnap: " and the texts at SI, DX and DI, in turn, on standard
; error: every message of the program's own starts so.
complain3:
        push    si
        push    dx
        call    complain_name
        pop     dx
        pop     si
        ; on into print3

; The texts at SI, DX and DI, in turn, to the handle BX.
print3:
        push    di
        push    dx
        call    print
        pop     si
        call    print
        pop     si
        jmp     print

; "cardsnap: " on standard error.
complain_name:
        mov     bx, standard_error
        mov     si, name_text
        jmp     print

; AX in decimal, as "%u", to the handle BX.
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

; An int 21h call on the file: CF set when DOS says it failed, and also
; when DOS says it worked but only under an Ignore that the critical
; error handler had to give, for then it did not happen.
file_call:
        mov     byte [critical_error_ignored], 0
        int     21h
        jc      .done
        cmp     byte [critical_error_ignored], 1
        cmc
.done:
        ret

; Opens [path] for writing into [file], or sets CF with SI and DI the
; message's texts around the path.
;
; DOS 2 has no "open, or create when absent" (AH=6Ch came with DOS 4),
; and create (AH=3Ch) empties a file that is there.  So open first, and
; create only a file that isn't there: a longer file keeps its tail.
file_open_for_output:
        mov     dx, [path]
        mov     ax, 3D01h               ; open for writing
        call    file_call
        jnc     .opened
        cmp     ax, 2                   ; file not found
        jne     .failed
        cmp     byte [critical_error_ignored], 0
        jne     .failed
        mov     ah, 3Ch
        xor     cx, cx                  ; attribute 0: a plain file
        call    file_call
        jc      .failed
.opened:
        mov     [file], ax
        ; A device takes the dump, NUL, PRN and AUX too, but not the
        ; console, whose text would mix with the card's bytes, nor the
        ; clock, which would set the date and time from them.
        mov     bx, ax
        mov     ax, 4400h
        int     21h
        jc      .taken
        test    dl, 80h                 ; a device
        jz      .taken
        mov     di, console_text
        test    dl, 3                   ; the console's input or output
        jnz     .refused
        mov     di, clock_text
        test    dl, 8                   ; the clock
        jz      .taken
.refused:
        mov     ah, 3Eh
        int     21h
        mov     si, device_text
        stc
        ret
.taken:
        clc
        ret
.failed:
        mov     si, cant_open_text
        mov     di, for_output_text
        stc
        ret

; CX bytes at DX to [file], whole: CF set when the write failed or DOS
; took fewer bytes, which means the disk is full.  The C++ passes the
; handle; here the program's one file is kept in [file].
file_write:
        mov     ah, 40h
        mov     bx, [file]
        call    file_call
        jc      .done
        cmp     ax, cx
.done:
        ret

; Makes sure the dump is on the disk, then closes [file]: CF set when
; either failed.  AH=68h (DOS 3.30 and later) has DOS write the file's
; buffers and its directory entry out now.  The disk reset after the
; close is what write-behind caches take as the sign to write out their
; own.
file_close:
        mov     bx, [file]
        xor     bp, bp                  ; no failure yet
        cmp     word [dos_version], 031Eh
        jb      .close
        mov     ah, 68h
        call    file_call
        jnc     .close
        mov     bp, 1
.close:
        mov     ah, 3Eh
        call    file_call
        jc      .done
        mov     ah, 0Dh
        int     21h
        cmp     bp, 1
        cmc
.done:
        ret

; AL: the status.
process_exit:
        mov     ah, 4Ch
        int     21h

        section .data
crlf            db      13, 10
name_text       db      "cardsnap: ", 0
nul_name        db      "NUL", 0
cant_open_text  db      "can't open '", 0
for_output_text db      "' for output.", 10, 0
device_text     db      "'", 0
console_text    db      "' is the console itself.", 10, 0
clock_text      db      "' is the clock itself.", 10, 0
number          db      "00000"
number_end      db      0

        section .bss
file            resw    1
        section .text
