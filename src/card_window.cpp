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
// low 8 bits of the number, so "1dc" and "-24" both name DC.
bool read_card_window(const char *text, card_window *window)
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
    value <<= 24;
    window->segment = uint16_t(value >> 16);
    window->offset = uint16_t(value);
    return true;
}

static void print_hex4(uint16_t value, char *out)
{
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 3; i >= 0; i--, value >>= 4)
        out[i] = digits[value & 0xF];
}

void print_card_window(card_window window, char printed[printed_window_length + 1])
{
    print_hex4(window.segment, printed);
    printed[4] = ':';
    print_hex4(window.offset, printed + 5);
    printed[9] = '\0';
}

bool card_lies_below_1mib(card_window window)
{
    return card_window_address(window) + card_span <= 0x100000;
}

// page_low always first; nothing is read back and nothing waited for.
void select_page(card_window window, unsigned page)
{
    uint32_t address = card_window_address(window);
    memory_store_byte(address + page_low, uint8_t(page & 0xFF));
    memory_store_byte(address + page_high, uint8_t(page >> 8 & 3));
}
