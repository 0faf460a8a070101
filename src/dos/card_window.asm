; The card's window: <addr> read as the window's place, its printed
; form, whether the card may be there on every PC, and a page selected in
; it.  The window is at the address byte times 4 KiB, on every PC;
; page_low and page_high lie just past its 8,192 bytes.  As
; src/card_window.cpp, routine for routine.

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

; Takes the page AX (0 to 1023); gives it in the window: page_low always
; first; nothing is read back and nothing waited for.  Destroys AX and
; BX.
select_page:
        mov     bx, page_low
        call    memory_store_byte
        mov     al, ah
        and     al, 3
        mov     bx, page_high
        jmp     memory_store_byte

        section .data
hex_digits      db      "0123456789ABCDEF"
printed         db      "..00:0000", 0
reason_past_1mib db     "the card's window and registers must lie below 1 MiB", 0

        section .bss
window_segment  resw    1
        section .text
