#include "card_window.h"

#include "platform.h"

static bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

static int hex_digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A "%lx" reading: white space, a sign, hex digits with no 0x prefix, the
// value wrapping at 32 bits, the rest ignored.  The address byte is the
// low 8 bits of the number, so "1dc" and "-24" both name DC; the window
// lies at that byte times 0x1000.
bool read_card_window(const char *text, uint32_t *window)
{
    while (is_space(*text))
        text++;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        text++;
    if (hex_digit_value(*text) < 0)
        return false;
    uint32_t value = 0;
    for (int digit; (digit = hex_digit_value(*text)) >= 0; text++)
        value = value << 4 | uint32_t(digit);
    if (negative)
        value = 0u - value;
    *window = (value & 0xFF) << 12;
    return true;
}

static void print_hex4(uint16_t value, char *out)
{
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 3; i >= 0; i--, value >>= 4)
        out[i] = digits[value & 0xF];
}

void print_card_window(uint32_t window, char printed[printed_window_length + 1])
{
    print_hex4(uint16_t(window >> 4), printed);
    printed[4] = ':';
    print_hex4(0, printed + 5);
    printed[9] = '\0';
}

enum : uint32_t { system_bios = 0xF0000, one_megabyte = 0x100000 };

// Past 1 MiB, real mode wraps to the vector table or reaches the HMA,
// where DOS itself may be kept.  The top 64 KiB below it hold the system
// BIOS on every PC, often shadowed in RAM, where a store changes the code
// that the machine runs.  A span past 1 MiB is told as such, though its
// window may start on the BIOS.
const char *card_place_refused(uint32_t window)
{
    if (window + card_span > one_megabyte)
        return "the card's window and registers must lie below 1 MiB";
    if (window + card_span > system_bios)
        return reason_rom;
    return 0;
}

// page_low always first; nothing is read back and nothing waited for.
void select_page(uint32_t window, unsigned page)
{
    memory_store_byte(window + page_low, uint8_t(page & 0xFF));
    memory_store_byte(window + page_high, uint8_t(page >> 8 & 3));
}
