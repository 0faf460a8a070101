; The console, the output file and the process's end, through int 21h.

; DOS's error codes, in AX when CF is set.
error_file_not_found equ 2
error_invalid_handle equ 6

; IOCTL: AX=4400h gives a handle's device word in DX, 4401h sets it from
; DL (DH 0), 4407h gives AL=FFh when the device is ready for output.
ioctl_get_device_info equ 4400h
ioctl_set_device_info equ 4401h
ioctl_output_status equ 4407h
; The bits of the device word's low byte.
device_console_input equ 01h
device_console_output equ 02h
device_nul      equ     04h
device_clock    equ     08h
device_raw      equ     20h             ; binary: no tabs expanded, no stop at 1Ah
device_is_device equ    80h             ; clear: a file

; The console can't be a way into the dump.  A parent may close its
; handle 0, 1 or 2 before it runs the program, and DOS would then hand
; that handle to the dump's file, and the banner and the counts with it.
; So each one closed gets NUL, which DOS opens on the lowest free handle:
; the closed one, as those below it are open.  A handle is tried by
; duplicating it (AH=45h), which asks its device nothing: IOCTL 4400h on
; the console, under DOSBox, takes a waiting Ctrl-Break out of the
; keyboard buffer.  Takes nothing; gives handles 0-2 open; destroys AX,
; BX and DX.
prepare_console:
        xor     bx, bx
.handle:
        mov     ah, 45h                 ; duplicate the handle
        int     21h
        jc      .closed
        push    bx
        mov     bx, ax
        mov     ah, 3Eh                 ; and close the copy
        int     21h
        pop     bx
        jmp     .next
.closed:
        cmp     ax, error_invalid_handle
        jne     .next
        mov     ax, 3D02h
        mov     dx, nul_name
        int     21h
.next:
        inc     bx
        cmp     bx, standard_error
        jbe     .handle
        ret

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
; them, and the handle BX; as console_write.
write_up_to_si:
        mov     cx, si
        dec     cx
        sub     cx, dx
        ; on into console_write

; Takes CX bytes at DX and the handle BX, standard_output or
; standard_error; gives them written, BX, CX and DX kept; destroys AX.
; Nothing is asked for nothing: on DOS a write of no bytes cuts the file
; off where it stands.
console_write:
        jcxz    .none
        mov     ah, 40h
        int     21h
.none:
        ret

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

; Takes the registers of an int 21h call on a file; gives what DOS
; gives, CF set when DOS says it failed, and also when DOS says it
; worked but only under an Ignore that the critical error handler had to
; give, for then it did not happen.
file_call:
        mov     byte [critical_error_ignored], 0
        int     21h
        jc      .done
        cmp     byte [critical_error_ignored], 1
        cmc
.done:
        ret

; Takes [path]; gives [file] open for writing ([file_readable] set when
; it is a file), or CF set with SI and DI the message's texts around the
; path; destroys AX, BX, CX, DX, SI and DI.
;
; A name with a wildcard is no file's: DOS may take "*" and "?" in the
; name of a file it creates, and then no program can name it again.
;
; DOS 2 has no "open, or create when absent" (AH=6Ch came with DOS 4),
; and create (AH=3Ch) empties a file that is there.  So open first, and
; create only a file that isn't there: a longer file keeps its tail.
file_open_for_output:
        mov     si, [path]
.name:
        lodsb
        cmp     al, '*'
        je      .failed
        cmp     al, '?'
        je      .failed
        test    al, al
        jnz     .name
        mov     dx, [path]
        mov     ax, 3D01h               ; open for writing
        call    file_call
        jnc     .opened
        cmp     ax, error_file_not_found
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
        mov     ax, ioctl_get_device_info
        int     21h
        jc      .taken
        test    dl, device_is_device
        jz      .readable
        mov     di, console_text
        test    dl, device_console_input | device_console_output
        jnz     .refused
        mov     di, clock_text
        test    dl, device_clock
        jnz     .refused
        ; In DOS's cooked mode a device's writes stop at 1Ah and may
        ; turn tabs into spaces: the dump goes raw, as every program
        ; that sends binary data to a device has it.  NUL takes all
        ; alike.  DOS sets this bit itself, for any device, from 2.0 on,
        ; so what it answers is not asked.
        test    dl, device_nul
        jnz     .taken
        or      dl, device_raw
        xor     dh, dh
        mov     ax, ioctl_set_device_info
        int     21h
.taken:
        clc
        ret
.refused:
        mov     ah, 3Eh
        int     21h
        mov     si, device_text
        stc
        ret
        ; Only a file is read back by the check pass: a device, NUL, PRN
        ; or AUX, keeps nothing to read.
.readable:
        mov     byte [file_readable], 1
        jmp     .taken
.failed:
        mov     si, cant_open_text
        mov     di, for_output_text
        stc
        ret

; Takes CX and DX; gives CX bytes of [file], from where it stands, at
; DX, or CF set when the read failed or came up short; destroys AX and
; BX.
file_read:
        mov     ah, 3Fh
        jmp     file_whole

; Takes CX bytes at DX; gives them written to [file], whole, or CF set
; when the write failed or DOS took fewer bytes, which means the disk is
; full; destroys AX and BX.  The C++ passes the handle; here the
; program's one file is kept in [file].
file_write:
        mov     ah, 40h
        ; on into file_whole

; The read or write in AH of CX bytes at DX on [file]: CF set when it
; failed or moved fewer bytes.  Destroys AX and BX.
file_whole:
        mov     bx, [file]
        call    file_call
        jc      .done
        cmp     ax, cx
.done:
        ret

; Takes [file] and [path]; makes sure the dump is on the disk and opens
; the file again, read only (3D00h), for the check pass: the dump's
; handle committed, closed and the disk reset as file_close does, so
; that the dump has left DOS's buffers as far as DOS can tell; what is
; read back comes through DOS and any disk cache, which no DOS call gets
; past.  Gives [file] the read handle, or CF set when any of it failed,
; and then no handle is left to close.  Destroys AX, BX, DX and BP.
file_sync:
        call    file_close
        jc      .failed
        mov     dx, [path]
        mov     ax, 3D00h
        call    file_call
        jc      .failed
        mov     [file], ax
        mov     byte [file_state], file_reading
        ret
.failed:
        mov     byte [file_state], file_lost
        ret

; Takes [file]; gives the dump made sure of on the disk and [file]
; closed, or CF set when either failed; destroys AX, BX and BP.  AH=68h
; (DOS 3.30 and later) has DOS write the file's buffers and its
; directory entry out now.  The disk reset after the close is what
; write-behind caches take as the sign to write out their own.  After
; file_sync only its read handle is left to close, or after a failed one
; nothing: CF set then, the sync's failure.
file_close:
        mov     bx, [file]
        cmp     byte [file_state], file_reading
        je      .close_read_handle
        ja      .lost
        xor     bp, bp                  ; no failure yet
        cmp     word [dos_version], dos_3_30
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
.close_read_handle:
        mov     ah, 3Eh
        jmp     file_call
.lost:
        stc
        ret

; Takes the status in AL; never returns.  The program's one exit under
; DOS 2 and later: int 1Bh is put back on every status.
process_exit:
        push    ax
        call    put_back_ctrl_break
        pop     ax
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

; Whether the check pass can read the file back: a file, not a device.
file_readable   db      0
; What file_close has left to do with [file].
file_state      db      file_written
file_written    equ     0               ; the dump's handle, to commit and close
file_reading    equ     1               ; file_sync's read handle, to close
file_lost       equ     2               ; none: file_sync failed

        section .bss
file            resw    1
        section .text
