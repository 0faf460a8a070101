/* CARDSNAP.COM: a flat image that DOS loads at offset 100h of a segment,
 * past the PSP, and enters at its first byte: the processor check, which
 * must run before any 386 instruction, then the startup code. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

psp_command_tail = 0x80;

SECTIONS
{
    . = 0x100;
    .text : { *(.cpu_check) *(.entry) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    __image_end = .;
    /* Not in the file: the startup code clears it. */
    .bss (NOLOAD) : { __bss_start = .; *(.bss .bss.* COMMON) __bss_end = .; }
    /DISCARD/ : { *(.comment) *(.note.*) }
}

/* The whole program in 4,096 bytes at most: a larger image fails the link. */
ASSERT(__image_end - 0x100 <= 4096, "CARDSNAP.COM would be larger than 4,096 bytes")
