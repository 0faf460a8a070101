#include "recording_platform.h"

#include <cstdio>
#include <cstdlib>

#include "../src/platform.h"

std::vector<std::string> recorded;
int writes_before_failure = -1;
int asks_before_interrupt = -1;

static std::string hex(unsigned value, int width)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", width, value);
    return text;
}

static unsigned physical(uint16_t segment, uint16_t offset)
{
    return unsigned(segment) * 16 + offset;
}

void console_write(console_stream stream, const char *bytes, unsigned length)
{
    recorded.push_back((stream == standard_output ? "out:" : "err:") + std::string(bytes, length));
}

int file_open_for_output(const char *)
{
    return 3;
}

bool file_close(int)
{
    return true;
}

void process_exit(int status)
{
    std::exit(status);
}

bool interrupt_requested()
{
    if (asks_before_interrupt == 0)
        return true;
    if (asks_before_interrupt > 0)
        asks_before_interrupt--;
    return false;
}

const char *memory_reach(uint16_t, uint16_t, uint16_t)
{
    return nullptr;
}

void memory_store_byte(uint16_t segment, uint16_t offset, uint8_t value)
{
    recorded.push_back("store:" + hex(physical(segment, offset), 5) + "=" + hex(value, 2));
}

bool file_write_memory(int file, uint16_t segment, uint16_t offset, uint16_t length)
{
    recorded.push_back("write:" + std::to_string(file) + ":" + hex(physical(segment, offset), 5) +
                       "+" + std::to_string(length));
    if (writes_before_failure == 0)
        return false;
    if (writes_before_failure > 0)
        writes_before_failure--;
    return true;
}
