// The console, the output file and the process's end, on MS-DOS.

#include "../../platform.h"
#include "breaks.h"
#include "int21.h"

// A file call that DOS reports done, but under an Ignore that the int 24h
// handler had to give, did not happen: it counts as failed.
static bool file_call(uint16_t *ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    critical_error_ignored = 0;
    dos_registers call = {*ax, bx, cx, dx};
    bool done = int21(&call) && !critical_error_ignored;
    *ax = call.ax;
    return done;
}

// CX=0 is no empty write on DOS: it cuts the file off where it stands.
static void write_bytes(int handle, const char *bytes, uint16_t length)
{
    if (length > 0) {
        dos_registers call = {0x4000, uint16_t(handle), length, near(bytes)};
        int21(&call);
    }
}

// A DOS console wants "\r\n" for a line end, as a C runtime's text mode
// gives it; a "\r" alone returns to the start of the line and stays so.
void console_write(console_stream stream, const char *bytes, unsigned length)
{
    const char *line = bytes;
    for (const char *c = bytes; c < bytes + length; c++) {
        if (*c == '\n') {
            write_bytes(stream, line, uint16_t(c - line));
            write_bytes(stream, "\r", 1);
            line = c;
        }
    }
    write_bytes(stream, line, uint16_t(bytes + length - line));
}

// DOS 2 has no "open, or create when absent" (AH=6Ch came with DOS 4),
// and create (AH=3Ch) empties a file that exists.  So open first, and
// create only a file that isn't there: a longer file keeps its tail.
int file_open_for_output(const char *path)
{
    uint16_t ax = 0x3D01;  // open for writing
    if (file_call(&ax, 0, 0, near(path)))
        return ax;
    if (ax != dos_file_not_found || critical_error_ignored)
        return -1;
    ax = 0x3C00;
    if (file_call(&ax, 0, 0, near(path)))  // attribute 0: a plain file
        return ax;
    return -1;
}

// AH=68h (DOS 3.30 and later) has DOS write the file's buffers and its
// directory entry out now, and a failed commit is a failed close.  The
// disk reset after the close is what write-behind caches take as the
// sign to write out their own.
bool file_close(int file)
{
    bool committed = true;
    if (dos_version >= 0x031E) {
        uint16_t ax = 0x6800;
        committed = file_call(&ax, uint16_t(file), 0, 0);
    }
    uint16_t ax = 0x3E00;
    if (!file_call(&ax, uint16_t(file), 0, 0))
        return false;
    dos_registers reset = {0x0D00};
    int21(&reset);
    return committed;
}

// A short count means a full disk.  CX=0 would cut the file off here,
// so nothing is asked for nothing.
bool file_write(int file, const void *bytes, uint16_t length)
{
    if (length == 0)
        return true;
    uint16_t ax = 0x4000;
    return file_call(&ax, uint16_t(file), length, near(bytes)) && ax == length;
}

void process_exit(int status)
{
    dos_registers end = {uint16_t(0x4C00 | (status & 0xFF))};
    int21(&end);
    __builtin_unreachable();
}
