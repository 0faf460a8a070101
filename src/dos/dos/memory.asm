; Memory in the first megabyte, as DOS, the BIOS and their drivers tell
; of it: memory_reach, the one question before anything is stored, and
; the platform's memory calls, on the window at [window_segment]:0000.
; src/platform.h's second group, for real mode.

; Takes [window_segment]; gives CF clear when the place may be the
; card's, set when DOS or a driver holds memory there, or the video
; adapter or a ROM has it, with the reason for the user in three texts
; at SI, DX and DI; destroys AX, BX, CX and BP, and DX, SI and DI when
; the place may be the card's.  Nothing is stored there, and only the
; ROM scan reads there.
; The questions go to the BIOS, to DOS and to an EMS driver first; a DOS
; call that is missing or fails skips the check that it serves.  A
; place in conventional memory is in the memory control block chain
; too: that is named system RAM, as on Linux.  Then the tenants that
; DOS doesn't know of: upper memory that only the XMS driver hands out,
; the video memory and the option ROMs.
memory_reach:
        int     12h                     ; conventional memory, in KiB
        mov     [conventional_kib], ax
        call    ems_page_frame
        mov     [page_frame], ax
        call    in_upper_memory
        sbb     bp, bp                  ; FFFFh: in upper memory

        mov     ax, [conventional_kib]
        mov     cx, 1024 / 16
        mul     cx
        neg     dx                      ; past 1 MiB: all of it
        sbb     dx, dx
        or      dx, ax
        xor     ax, ax
        call    place_overlaps
        mov     dx, system_ram_text
        jc      .refused
        mov     dx, upper_memory_text
        test    bp, bp
        jnz     .refused
        mov     ax, [page_frame]
        test    ax, ax
        jz      .reachable
        mov     dx, ax
        add     dx, 10000h / 16         ; 64 KiB
        sbb     cx, cx
        or      dx, cx
        call    place_overlaps
        mov     dx, page_frame_text
        jc      .refused
.reachable:
        call    xms_upper_memory
        mov     dx, upper_memory_text
        jc      .refused
        call    video_memory_at
        call    place_overlaps
        mov     dx, video_memory_text
        jc      .refused
        call    option_rom_at
        mov     dx, rom_text
        jc      .refused
        ret
.refused:
        mov     si, there_is_text
        mov     di, at_that_place_text
        stc
        ret

; Takes the paragraphs from AX up to, not including, DX (FFFFh: up to 1
; MiB and past); gives CF set when any byte of the card's span at
; [window_segment] lies in them; destroys BX.  In paragraphs, since
; every place here starts on one: the span's last byte is in the
; paragraph (card_span - 1) / 16 past its first.
place_overlaps:
        mov     bx, [window_segment]
        cmp     bx, dx
        jae     .apart
        add     bx, (card_span - 1) / 16
        cmp     bx, ax
        jb      .apart
        stc
        ret
.apart:
        clc
        ret

; Takes nothing; gives AX the EMS page frame's segment, or 0 when there
; is none; destroys BX, CX, DX, SI, DI and BP.  An EMS driver is found
; either way LIM names: its device name at offset 0Ah of int 67h's
; segment, which another program that hooks int 67h hides, or its
; device EMMXXXX0, which opens and says it is ready for output.  AH=41h
; then gives its page frame.
ems_name_offset equ     0Ah
ems_get_page_frame equ  41h             ; int 67h: BX its segment, AH 0
device_ready    equ     0FFh            ; IOCTL 4407h's answer

ems_page_frame:
        mov     ax, dos_get_vector << 8 | 67h
        int     21h
        mov     di, ems_name_offset
        mov     si, ems_name
        mov     cx, ems_name_length
        repe    cmpsb
        push    ds
        pop     es
        je      .driver
        call    ems_device_ready
        jc      .none
.driver:
        mov     ah, ems_get_page_frame
        int     67h
        test    ah, ah
        jnz     .none
        mov     ax, bx
        ret
.none:
        xor     ax, ax
        ret

; Takes nothing; gives CF clear when the device EMMXXXX0 opens, is a
; device and is ready for output; destroys AX, BX, DX and BP.  A file
; of that name in the current folder is no driver.  It is closed again.
ems_device_ready:
        mov     dx, ems_name
        mov     ax, dos_open << 8 | open_for_reading
        call    file_call
        jc      .done
        mov     bx, ax
        mov     bp, 1                   ; not found yet
        mov     ax, ioctl_get_device_info
        int     21h
        jc      .close
        test    dl, device_is_device
        jz      .close
        mov     ax, ioctl_output_status
        int     21h
        jc      .close
        cmp     al, device_ready
        jne     .close
        dec     bp
.close:
        mov     ah, dos_close
        int     21h
        neg     bp                      ; CF: not found
.done:
        ret

; Takes [window_segment]; gives CF set when the place lies in a block of
; the memory control block chain that holds RAM; destroys AX, BX, CX,
; DX and DI.  Upper memory is in the chain only while it is linked: it
; is linked for the walk and the link state found is put back after.
; The link calls are asked whatever version DOS gives, since SETVER or
; FreeDOS's VERSION= may give an older one than DOS is; a DOS without
; them answers "invalid function", and has no upper memory.  No walk
; when there is nothing to link.
in_upper_memory:
        mov     ax, dos_memory_strategy << 8 | get_upper_memory_link
        stc                             ; DOS 2.0 gives a call it lacks back as it came
        int     21h
        jc      .none
        mov     [was_linked], al
        mov     ax, dos_memory_strategy << 8 | set_upper_memory_link
        mov     bx, 1
        int     21h
        jc      .none
        ; The first block, from DOS's list of lists (AH=52h, there since
        ; DOS 2): the word just before ES:BX.
        mov     ah, dos_list_of_lists
        int     21h
        mov     ax, [es:bx - 2]
        push    ds
        pop     es
        call    in_memory_blocks
        pushf
        mov     ax, dos_memory_strategy << 8 | set_upper_memory_link
        mov     bl, [was_linked]
        mov     bh, 0
        int     21h
        popf
        ret
.none:
        clc
        ret

; A memory control block: 'M', or 'Z' for the last; the owner (0 when
; free); the size in paragraphs, not counting this one; the name.
mcb_kind        equ     0
mcb_owner       equ     1
mcb_size        equ     3
mcb_name        equ     8
mcb_more        equ     'M'
mcb_last        equ     'Z'
mcb_owner_dos   equ     8
mcb_gap_name    equ     'SC'            ; as a word: "SC"
;
; DOS 5 marks what lies between the blocks of upper memory (video
; memory, ROMs, adapters: where a card is) with a block of its own,
; owned by DOS (8) and named "SC".  It holds no RAM.  Every other
; block, its header too, in use or free, is RAM.  The chain ends at a
; 'Z', at 1 MiB, or where it is broken.
;
; Takes the first block's segment in AX; gives CF set when the place
; overlaps a block with RAM; destroys AX, BX, CL, DX and DI.
in_memory_blocks:
        mov     es, ax
        mov     cl, [es:mcb_kind]
        cmp     cl, mcb_more
        je      .header
        cmp     cl, mcb_last
        jne     .apart
.header:
        mov     dx, ax
        stc
        adc     dx, [es:mcb_size]       ; past the header and the size
        sbb     di, di                  ; FFFFh: the block reaches 1 MiB
        or      dx, di
        cmp     word [es:mcb_owner], mcb_owner_dos
        jne     .ram
        cmp     word [es:mcb_name], mcb_gap_name
        je      .next
.ram:
        call    place_overlaps
        jc      .found
.next:
        cmp     cl, mcb_last
        je      .apart
        test    di, di
        jnz     .apart
        mov     ax, dx
        jmp     in_memory_blocks
.found:
        push    ds
        pop     es
        stc
        ret
.apart:
        push    ds
        pop     es
        clc
        ret

; The XMS driver, found through the multiplex interrupt: AX=4300h
; answers AL=80h where one is loaded, AX=4310h gives its entry in ES:BX,
; which is called far with the function in AH.  Upper memory blocks:
; function 10h asks for one of DX paragraphs (AX=1: BX its segment, DX
; its size; AX=0: BL says why, B0h with DX the largest there is), 11h
; gives the block at DX back.
vector_multiplex equ    2Fh * 4
xms_installed_query equ 4300h
xms_installed   equ     80h
xms_entry_query equ     4310h
xms_request_umb equ     10h
xms_release_umb equ     11h
xms_smaller_umb equ     0B0h
; More blocks than upper memory ever falls into; past them, the rest of
; what the driver has stays unasked.
xms_blocks_max  equ     32

; Takes [window_segment]; gives CF set when the place lies in a free
; upper memory block that the XMS driver hands out, with no DOS to know
; of it; destroys AX, BX, CX, DX, SI, DI and BP.  Each block the driver
; has is asked for, the largest it offers each time, until it has none,
; and every one is given back before this returns, so before anything
; is stored.  A block that another program holds through XMS can't be
; seen.  Under a DOS with no multiplex interrupt its vector may be 0.
xms_upper_memory:
        xor     ax, ax
        mov     es, ax
        mov     ax, [es:vector_multiplex]
        or      ax, [es:vector_multiplex + 2]
        push    ds
        pop     es
        jz      .none
        mov     ax, xms_installed_query
        int     2Fh
        cmp     al, xms_installed
        jne     .none
        mov     ax, xms_entry_query
        int     2Fh
        mov     [xms_entry], bx
        mov     [xms_entry + 2], es
        push    ds
        pop     es
        xor     bp, bp                  ; 1: the place is in a block
        mov     si, xms_blocks
.request:
        cmp     si, xms_blocks + 2 * xms_blocks_max
        je      .give_back
        mov     ah, xms_request_umb
        mov     dx, 0FFFFh              ; more than there is: the largest
        call    far [xms_entry]
        test    ax, ax
        jnz     .held
        cmp     bl, xms_smaller_umb
        jne     .give_back
        test    dx, dx
        jz      .give_back
        mov     ah, xms_request_umb
        call    far [xms_entry]
        test    ax, ax
        jz      .give_back
.held:
        mov     [si], bx
        inc     si
        inc     si
        mov     ax, bx
        add     dx, bx
        sbb     cx, cx                  ; FFFFh: the block reaches 1 MiB
        or      dx, cx
        call    place_overlaps
        adc     bp, 0
        jmp     .request
.give_back:
        cmp     si, xms_blocks
        je      .given_back
        dec     si
        dec     si
        mov     dx, [si]
        mov     ah, xms_release_umb
        call    far [xms_entry]
        jmp     .give_back
.given_back:
        neg     bp                      ; CF: in a block
        ret
.none:
        clc
        ret

; The BIOS's video services: AX=1A00h answers AL=1Ah on a VGA (and the
; MCGA), AH=12h BL=10h changes BL on an EGA and a VGA; int 11h's bits
; 4-5 say what else there is: 30h a monochrome adapter, 10h or 20h a
; colour one, 0 one with a BIOS of its own, as the EGA has.
video_display_combination equ 1A00h
video_display_answered equ 1Ah
video_alternate_select equ 12h
video_ega_information equ 10h
equipment_video equ     30h
equipment_mono  equ     30h
equipment_own_bios equ  00h

; Takes nothing; gives the paragraphs of the video memory, from AX up
; to, not including, DX: A000h-C000h on an EGA or VGA, which keep their
; graphics there, B000h-B800h on a monochrome adapter and B800h-C000h
; on a colour one; destroys BX and CX (and BP, SI and DI, which some
; BIOSes' int 10h does).
video_memory_at:
        mov     ax, video_display_combination
        int     10h
        cmp     al, video_display_answered
        je      .ega
        mov     ah, video_alternate_select
        mov     bl, video_ega_information
        int     10h
        cmp     bl, video_ega_information
        jne     .ega
        int     11h
        and     al, equipment_video
        cmp     al, equipment_own_bios
        je      .ega
        cmp     al, equipment_mono
        mov     ax, 0B800h
        mov     dx, 0C000h
        jne     .done
        mov     ax, 0B000h
        mov     dx, 0B800h
        ret
.ega:
        mov     ax, 0A000h
        mov     dx, 0C000h
.done:
        ret

; An option ROM: 55h AAh, then its size in 512-byte blocks; the BIOS
; looks for one at each 2 KiB from C0000h to EFFFFh, and runs it only
; when its bytes sum to 0 (mod 256).
rom_first       equ     0C000h
rom_last_end    equ     0F000h
rom_step        equ     2048 / 16
rom_signature   equ     0AA55h          ; 55h AAh as a word
rom_size        equ     2
rom_block_shift equ     5               ; 512 bytes in paragraphs, as a shift

; Takes [window_segment]; gives CF set when the place overlaps an
; option ROM as the BIOS finds one; destroys AX, BX, CX, DX and SI.
; Only reads: a card whose window starts with 55h AAh is no ROM unless
; its bytes add up as one's.
option_rom_at:
        mov     ax, rom_first
.look:
        mov     es, ax
        cmp     word [es:0], rom_signature
        jne     .next
        mov     dl, [es:rom_size]
        xor     dh, dh
        mov     cl, rom_block_shift
        shl     dx, cl
        mov     cx, dx                  ; paragraphs
        jcxz    .next
        add     dx, ax
        sbb     bx, bx                  ; FFFFh: the ROM reaches 1 MiB
        or      dx, bx
        xor     bl, bl                  ; the sum
.paragraph:
        xor     si, si
.byte:
        add     bl, [es:si]
        inc     si
        cmp     si, 16
        jb      .byte
        mov     si, es
        inc     si
        mov     es, si
        loop    .paragraph
        test    bl, bl
        jnz     .next
        call    place_overlaps
        jc      .found
.next:
        add     ax, rom_step
        cmp     ax, rom_last_end
        jb      .look
        clc
.found:
        push    ds
        pop     es
        ret

; The window's bytes, the card's own: by its segment, [window_segment],
; and an offset from the window's start.  DS, not a segment prefix, for
; the string instructions, since an 8086 or 8088 interrupted in a REP
; with a prefix goes on without it; DS is the window's for the
; instruction alone.  Routines, as in the C++: a call and a return cost
; a page a few instructions, well inside the dump's limit.

; Takes the byte AL and its offset BX in the window; gives it stored
; there, one byte store, nothing read back; destroys nothing.
memory_store_byte:
        push    es
        mov     es, [window_segment]
        mov     [es:bx], al
        pop     es
        ret

; Takes CX bytes, an even number, and the buffer DI; gives a copy of
; the window's first CX bytes at DI, in one rep movsw; destroys CX, SI
; and DI.
memory_read:
        xor     si, si
        shr     cx, 1
        push    ds
        mov     ds, [window_segment]
        rep     movsw
        pop     ds
        ret

; Takes CX bytes, an even number, and the buffer DI; gives ZF set when
; the window's first CX bytes, read once more, are the ones at DI, in
; one repe cmpsw; destroys CX, SI and DI.
memory_equal:
        xor     si, si
        shr     cx, 1
        push    ds
        mov     ds, [window_segment]
        repe    cmpsw
        pop     ds
        ret

        section .data
; The EMS driver's device name, for the compare and for the open.
ems_name        db      "EMMXXXX0"
ems_name_length equ     $ - ems_name
                db      0
; The reasons for a place in RAM, each in three parts.  The one for
; system RAM is the one every program gives (src/platform.h).
there_is_text   db      "there is ", 0
system_ram_text db      "system RAM", 0
upper_memory_text db    "upper memory", 0
page_frame_text db      "an EMS page frame", 0
video_memory_text db    "video memory", 0
rom_text        db      "a ROM", 0
at_that_place_text db   " at that place; give the card's own address", 0

        section .bss
conventional_kib resw   1
page_frame      resw    1
was_linked      resb    1
xms_entry       resw    2               ; offset, segment
xms_blocks      resw    xms_blocks_max
        section .text
