; The card's place: <addr> read as the address byte of the window, its
; printed form, and whether the card may be there at all.  The window is
; at the address byte times 4 KiB, on every PC; page_low and page_high
; lie just past its 8,192 bytes.

page_size       equ     8192
page_low        equ     2000h
page_high       equ     2002h
card_span       equ     page_high + 1

; Reads the text at SI as "%lx" does: white space, a sign, hex digits
; with no 0x prefix, the rest ignored.  The address byte is the low 8
; bits of the number, so "1dc" and "-24" both name DC; and since the
; low 8 bits of a sum, a shift or a negation depend on no higher ones,
; the wrap of the 32-bit number at 2^32 needs no more than the byte.
; Takes the text at SI; gives CF set when no number is there, otherwise
; the window's segment, the address byte times 256, in [window_segment];
; destroys AX, BL, CL, DL and SI.
read_card_window:
.space:
        lodsb
        cmp     al, ' '
        je      .space
        cmp     al, tab                 ; \t \n \v \f \r
        jb      .sign
        cmp     al, carriage_return
        jbe     .space
.sign:
        mov     dl, 0                   ; positive
        cmp     al, '-'
        jne     .plus
        mov     dl, 1
        jmp     .signed
.plus:
        cmp     al, '+'
        jne     .first_digit
.signed:
        lodsb
.first_digit:
        call    hex_digit_value
        jc      .none
        mov     bl, 0
        mov     cl, 4
.digit:
        shl     bl, cl
        or      bl, al
        lodsb
        call    hex_digit_value
        jnc     .digit
        mov     al, bl
        test    dl, dl
        jz      .read
        neg     al
.read:
        mov     byte [window_segment], 0
        mov     [window_segment + 1], al
        clc
.none:
        ret

; Takes a character in AL; gives CF clear and AL its value when it is a
; hex digit, else CF set; destroys nothing else.
hex_digit_value:
        cmp     al, '0'
        jb      .not
        cmp     al, '9'
        jbe     .decimal
        or      al, 20h                 ; A-F as a-f
        cmp     al, 'a'
        jb      .not
        cmp     al, 'f'
        ja      .not
        sub     al, 'a' - 10
        ret
.decimal:
        sub     al, '0'
        ret
.not:
        stc
        ret

; Takes [window_segment]; gives the window's printed form at [printed]:
; segment:offset in hex, DC00:0000; destroys AL, BX and CL.
print_card_window:
        mov     bx, hex_digits
        mov     al, [window_segment + 1]
        mov     cl, 4
        shr     al, cl
        xlat
        mov     [printed], al
        mov     al, [window_segment + 1]
        and     al, 0Fh
        xlat
        mov     [printed + 1], al
        ret

; Takes [window_segment]; gives CF set when the window and both
; registers can't be the card's on every PC, with the reason in three
; texts at SI, DX and DI; clear when they lie wholly below 1 MiB and
; clear of the system BIOS.  Past 1 MiB, real mode wraps to the vector
; table or reaches the HMA, where DOS itself may be kept; every PC runs
; its BIOS from F0000h on, and a store there is a store into code that
; the machine runs, shadowed in RAM or not.  Destroys AL.
system_bios     equ     0F000h          ; its segment, to 1 MiB

card_place_refused:
        mov     si, reason_past_1mib
        mov     dx, no_text
        mov     di, dx
        mov     al, (100000h - card_span) / 1000h       ; FDh, the last
        cmp     al, [window_segment + 1]
        jb      .refused
        mov     si, there_is_text
        mov     dx, rom_text
        mov     di, at_that_place_text
        mov     al, (system_bios * 16 - card_span) / 1000h  ; EDh, the last
        cmp     al, [window_segment + 1]
.refused:
        ret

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
device_ready    equ     0FFh            ; IOCTL 4407h's answer

ems_page_frame:
        mov     ax, 3567h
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
        mov     ah, 41h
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
        mov     ax, 3D00h               ; open for reading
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
        mov     ah, 3Eh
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
        mov     ax, 5802h
        stc                             ; DOS 2.0 gives a call it lacks back as it came
        int     21h
        jc      .none
        mov     [was_linked], al
        mov     ax, 5803h
        mov     bx, 1
        int     21h
        jc      .none
        ; The first block, from DOS's list of lists (AH=52h, there since
        ; DOS 2): the word just before ES:BX.
        mov     ah, 52h
        int     21h
        mov     ax, [es:bx - 2]
        push    ds
        pop     es
        call    in_memory_blocks
        pushf
        mov     ax, 5803h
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

        section .data
hex_digits      db      "0123456789ABCDEF"
printed         db      "..00:0000", 0
; The EMS driver's device name, for the compare and for the open.
ems_name        db      "EMMXXXX0"
ems_name_length equ     $ - ems_name
                db      0
reason_past_1mib db     "the card's window and registers must lie below 1 MiB", 0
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
window_segment  resw    1
conventional_kib resw   1
page_frame      resw    1
was_linked      resb    1
xms_entry       resw    2               ; offset, segment
xms_blocks      resw    xms_blocks_max
        section .text
