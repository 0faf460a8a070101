// Ctrl-C, Ctrl-Break and critical errors: the program's own handlers,
// which breaks.S holds, put in place and asked.

#include "breaks.h"

#include "../../platform.h"
#include "int21.h"

extern "C" {
extern volatile uint8_t interrupt_asked;
extern uint16_t previous_critical_error[2];  // offset, segment
void on_break();
void on_critical_error();
}

static void set_vector(uint8_t number, void (*handler)())
{
    dos_registers call = {uint16_t(0x2500 | number), 0, 0, uint16_t(uintptr_t(handler))};
    int21(&call);
}

void install_break_handlers()
{
    dos_registers call = {0x3524};
    int21(&call, true);
    previous_critical_error[0] = call.bx;
    previous_critical_error[1] = call.es;
    set_vector(0x23, on_break);
    set_vector(0x24, on_critical_error);
}

bool interrupt_requested()
{
    return interrupt_asked;
}
