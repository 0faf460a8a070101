; The console, the output file, the breaks asked for and the process's
; end, through int 21h and the BIOS's keyboard: src/platform.h's first
; group, with prepare_console before it, as the Linux programs have it,
; and file_call, which every call on a file goes through.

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
        mov     ah, dos_duplicate
        int     21h
        jc      .closed
        push    bx
        mov     bx, ax
        mov     ah, dos_close           ; and the copy closed
        int     21h
        pop     bx
        jmp     .next
.closed:
        cmp     ax, error_invalid_handle
        jne     .next
        mov     ax, dos_open << 8 | open_for_both
        mov     dx, nul_name
        int     21h
.next:
        inc     bx
        cmp     bx, standard_error
        jbe     .handle
        ret

; Takes CX bytes at DX and the handle BX, standard_output or
; standard_error; gives them written, BX, CX and DX kept; destroys AX.
; Nothing is asked for nothing: on DOS a write of no bytes cuts the file
; off where it stands.
console_write:
        jcxz    .none
        mov     ah, dos_write
        int     21h
.none:
        ret

; Takes the registers of an int 21h call on a file; gives what DOS
; gives, CF set when DOS says it failed, and also when DOS says it
; worked but only under an Ignore that the critical error handler had to
; give, for then it did not happen.  Destroys what the call does.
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
; path; destroys AX, BX, CX, DX, SI and DI.  The C++ platform answers
; with a kind and a phrase for the core to put into its message; here
; the message's texts come back whole, one print3 for either failure,
; which keeps the program small.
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
        mov     ax, dos_open << 8 | open_for_writing
        call    file_call
        jnc     .opened
        cmp     ax, error_file_not_found
        jne     .failed
        cmp     byte [critical_error_ignored], 0
        jne     .failed
        mov     ah, dos_create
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
        mov     ah, dos_close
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

; Takes CX bytes at DX; gives them written to [file], whole, or CF set
; when the write failed or DOS took fewer bytes, which means the disk is
; full; destroys AX and BX.  The C++ passes the handle; here the
; program's one file is kept in [file].
file_write:
        mov     ah, dos_write
        ; on into file_whole

; Takes the read or write in AH, of CX bytes at DX on [file]; gives CF
; set when it failed or moved fewer bytes; destroys AX and BX.
file_whole:
        mov     bx, [file]
        call    file_call
        jc      .done
        cmp     ax, cx
.done:
        ret

; How file_sync ended, in AL, as the C++ names them.
sync_failed     equ     0
synced          equ     1
synced_to_read_back equ 2

; Takes [file], [file_readable] and [path]; gives AL how the dump was
; synced.  A file is made sure of on the disk and opened again, read
; only, for the check pass: the dump's handle committed, closed and the
; disk reset as file_close does, so that the dump has left DOS's buffers
; as far as DOS can tell; what is read back comes through DOS and any
; disk cache, which no DOS call gets past.  [file] is then the read
; handle, or after a failure none is left to close.  A device keeps
; nothing to read back, and is committed and closed by file_close at the
; end as ever: nothing is done to it here.  Destroys AX, BX, DX and BP.
file_sync:
        mov     al, synced
        cmp     byte [file_readable], 0
        je      .done
        call    file_close
        jc      .failed
        mov     dx, [path]
        mov     ax, dos_open << 8 | open_for_reading
        call    file_call
        jc      .failed
        mov     [file], ax
        mov     byte [file_state], file_reading
        mov     al, synced_to_read_back
.done:
        ret
.failed:
        mov     byte [file_state], file_lost
        mov     al, sync_failed
        ret

; Takes CX and DX; gives CX bytes of [file], from where it stands, at
; DX, or CF set when the read failed or came up short; destroys AX and
; BX.  The C++ passes the offset; DOS reads on from where the last read
; ended, and the check pass reads the pages in order, from the start,
; and stops reading at the first that fails.
file_read:
        mov     ah, dos_read
        jmp     file_whole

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
        mov     ah, dos_commit
        call    file_call
        jnc     .close
        mov     bp, 1
.close:
        mov     ah, dos_close
        call    file_call
        jc      .done
        mov     ah, dos_disk_reset
        int     21h
        cmp     bp, 1
        cmc
.done:
        ret
.close_read_handle:
        mov     ah, dos_close
        jmp     file_call
.lost:
        stc
        ret

; The BIOS's keyboard: AH=01h peeks at the next key (ZF set: none), AH=00h
; takes it; an enhanced keyboard's BIOS has AH=11h and AH=10h for the same,
; which leave the keys that only it has (F11, Ctrl-Up) where AH=01h throws
; them away.  install_break_handlers chooses them (breaks.asm).
keyboard_peek   equ     01h
keyboard_take   equ     00h
keyboard_enhanced equ   10h             ; added to either
key_ctrl_c      equ     2E03h
key_ctrl_break  equ     0000h           ; what the BIOS leaves for Ctrl-Break

; Takes nothing; gives CF set once Ctrl-C or Ctrl-Break has been asked
; for, to the handlers (breaks.asm) or here; destroys AX.  DOS checks
; for a break only at some of its calls, and DOSBox's DOS never during
; the dump, so the program also looks into the BIOS's keyboard buffer,
; once a page, and takes a key only when it is Ctrl-C or Ctrl-Break: any
; other stays there for whoever reads the keyboard next.  A Ctrl-Break that int 1Bh wrote down leaves its key
; there too, and it is taken here, so as not to reach the next program.
interrupt_requested:
        mov     ah, keyboard_peek
        add     ah, [keyboard_functions]
        int     16h                     ; ZF: no key waiting
        jz      .asked
        cmp     ax, key_ctrl_c
        je      .take
        cmp     ax, key_ctrl_break
        jne     .asked
.take:
        mov     ah, keyboard_take
        add     ah, [keyboard_functions]
        int     16h
        mov     byte [interrupt_asked], 1
.asked:
        mov     al, [interrupt_asked]
        neg     al                      ; CF: asked
        ret

; Takes the status in AL; never returns.  The program's one exit under
; DOS 2 and later: int 1Bh is put back on every status.
process_exit:
        push    ax
        call    put_back_ctrl_break
        pop     ax
        mov     ah, dos_exit
        int     21h

        section .data
nul_name        db      "NUL", 0
cant_open_text  db      "can't open '", 0
for_output_text db      "' for output.", 10, 0
device_text     db      "'", 0
console_text    db      "' is the console itself.", 10, 0
clock_text      db      "' is the clock itself.", 10, 0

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
