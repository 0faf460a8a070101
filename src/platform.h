// What the tool needs of the machine it runs on.
//
// The tool itself speaks of the card; this header speaks only of the
// console, of files on a handle and of memory in the first megabyte, by
// physical address, in two groups that a platform implements apart:
// the console, the file and the process's end; and memory.  Each program
// links exactly one implementation of each: Linux with /dev/mem, or
// Linux with the simulated card.
#ifndef CARDSNAP_PLATFORM_H
#define CARDSNAP_PLATFORM_H

#include <stdint.h>

// The tool's entry, called by the platform with the command line.
[[noreturn]] void cardsnap_main(int argc, char **argv);

// ---- The console, the file and the process's end ----

enum console_stream { standard_output = 1, standard_error = 2 };

// Hands the bytes to the console at once, with no buffering, so that the
// page count shows the page being written.
void console_write(console_stream stream, const char *bytes, unsigned length);

// What file_open_for_output found: a handle, no file that could be
// opened or created (the core says "can't open '<file>' for output."),
// or a file that the dump must not go to.
enum file_opening { file_opened, file_cant_open, file_refused };

// Opens path for the dump: writing, and reading too where the file
// allows it (the check pass reads the dump back), in binary, creating it
// (mode 0666 before the file-creation mask) when it is absent and never
// truncating it.  file_opened puts the handle in *file.  file_refused
// puts in *refusal what the file is that the dump must not go to (the
// console, the machine's memory, what is not storage, storage in use), a
// short phrase with no full stop that the core prints after "'<file>' ",
// as "is the console itself".  A file refused so is closed again, with
// nothing written to it.  Nothing is printed here: the core tells.
file_opening file_open_for_output(const char *path, int *file, const char **refusal);

// Writes length bytes to the file.  True when all of them were taken.
bool file_write(int file, const void *bytes, uint16_t length);

// How a sync of the whole dump ended, and whether the file can now be
// read back: only a file that keeps what it is given (Linux: a regular
// file or a block device opened for reading too; DOS: a file, not a
// device) can be.
enum file_synced { sync_failed, synced, synced_to_read_back };

// Makes sure the first length bytes are in the file for good, and that
// what file_read then gives comes from the storage, not from a copy the
// platform kept on the way, as far as the platform allows.
file_synced file_sync(int file, uint32_t length);

// Reads length bytes of the file from offset into bytes, after a sync
// that allowed it.  False when the read failed or the file ended first.
bool file_read(int file, uint32_t offset, void *bytes, uint16_t length);

// Makes sure the data are in the file for good, then closes it.
// False when either failed.
bool file_close(int file);

// True once Ctrl-C or Ctrl-Break has been asked for.  The dump asks once
// a page, so it must be cheap.
bool interrupt_requested();

[[noreturn]] void process_exit(int status);

// ---- Memory in the first megabyte, by physical address ----

// Asked once, before any other memory call, for the card's whole span:
// the window and its registers, from address up to length bytes, which
// the core has already found below 1 MiB (card_place_refused).  A 0
// promises that memory_store_byte, memory_read and memory_equal reach
// those bytes for the rest of the run.  Otherwise the answer is the
// reason they are not the card's or can't be reached, for the user: a
// short lower-case phrase with no full stop, which the core prints after
// "can't reach the card at DC00:0000: ", saying what to do where there
// is something to do.  Nothing is stored or read by this call.
const char *memory_reach(uint32_t address, uint16_t length);

// The reasons every platform gives for a place that holds something of
// the machine's own: one text, one meaning, whichever program says it.
// RAM; the video adapter's memory; a ROM (the system BIOS, a video or
// other adapter's BIOS), which many PCs shadow in writable RAM, so that a
// store would change code that the machine runs.
inline constexpr char reason_system_ram[] =
    "there is system RAM at that place; give the card's own address";
inline constexpr char reason_video_memory[] =
    "there is video memory at that place; give the card's own address";
inline constexpr char reason_rom[] =
    "there is a ROM at that place; give the card's own address";

// One single-byte store, reaching memory before anything that follows.
void memory_store_byte(uint32_t address, uint8_t value);

// Copies the bytes at address into bytes, in one pass.  length is even,
// so that a platform may move words.
void memory_read(uint32_t address, void *bytes, uint16_t length);

// True when the bytes at address, read once more, are the same as
// bytes.  length is even, as for memory_read.
bool memory_equal(uint32_t address, const void *bytes, uint16_t length);

#endif
