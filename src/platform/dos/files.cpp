// The console, the output file and the process's end, on MS-DOS.

#include "../../platform.h"
#include "int21.h"

// CX=0 is no empty write on DOS: it cuts the file off where it stands.
static void write_bytes(int handle, const char *bytes, uint16_t length)
{
    uint16_t ax = 0x4000;
    if (length > 0)
        int21(&ax, uint16_t(handle), length, near(bytes));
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
    if (int21(&ax, 0, 0, near(path)))
        return ax;
    if (ax != dos_file_not_found)
        return -1;
    ax = 0x3C00;
    if (int21(&ax, 0, 0, near(path)))  // attribute 0: a plain file
        return ax;
    return -1;
}

// DOS writes its buffers and the directory entry out at the close.
bool file_close(int file)
{
    uint16_t ax = 0x3E00;
    return int21(&ax, uint16_t(file), 0, 0);
}

void process_exit(int status)
{
    uint16_t ax = uint16_t(0x4C00 | (status & 0xFF));
    int21(&ax, 0, 0, 0);
    __builtin_unreachable();
}
