// What the tool needs of the machine it runs on.
//
// The tool itself speaks of the card; this header speaks only of the
// console, of files on a handle and of memory in the first megabyte, by
// physical address.  Each program links exactly one implementation:
// Linux with /dev/mem, Linux with the simulated card, or MS-DOS.
#ifndef CARDSNAP_PLATFORM_H
#define CARDSNAP_PLATFORM_H

#include <stdint.h>

enum console_stream { standard_output = 1, standard_error = 2 };

// Hands the bytes to the console at once, with no buffering, so that the
// page count shows the page being written.
void console_write(console_stream stream, const char *bytes, unsigned length);

// Opens path for writing only, in binary, creating it (mode 0666 before
// the file-creation mask) when it is absent and never truncating it.
// Returns a handle, or -1.
int file_open_for_output(const char *path);

// Makes sure the data are in the file for good, then closes it.
// False when either failed.
bool file_close(int file);

[[noreturn]] void process_exit(int status);

// True once Ctrl-C or Ctrl-Break has been asked for.  The dump asks once
// a page, so it must be cheap.
bool interrupt_requested();

// Makes the bytes from address (physical, below 1 MiB) up to length
// reachable for the calls below.  Returns 0, or a short reason for the
// user when they can't be reached.  Nothing is stored or read by this
// call.
const char *memory_reach(uint32_t address, uint16_t length);

// The reason every platform gives for a place in RAM: one text, one
// meaning, whichever program says it.
#define reason_system_ram "there is system RAM at that place; give the card's own address"

// One single-byte store, reaching memory before anything that follows.
void memory_store_byte(uint32_t address, uint8_t value);

// Copies the bytes at address into bytes, in one pass.  The DOS program
// moves words: length is even.
void memory_read(uint32_t address, void *bytes, uint16_t length);

// True when the bytes at address, read once more, are the same as
// bytes.  length is even, as for memory_read.
bool memory_equal(uint32_t address, const void *bytes, uint16_t length);

// Writes length bytes to the file.  True when all of them were taken.
bool file_write(int file, const void *bytes, uint16_t length);

// The tool's entry, called by the platform with the command line.
[[noreturn]] void cardsnap_main(int argc, char **argv);

#endif
