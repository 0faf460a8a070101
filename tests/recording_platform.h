// A platform that writes down, in order, what the tool asks of it.
#ifndef CARDSNAP_RECORDING_PLATFORM_H
#define CARDSNAP_RECORDING_PLATFORM_H

#include <string>
#include <vector>

// "out:<text>", "err:<text>", "store:<physical hex>=<value hex>",
// "write:<file>:<physical hex>+<length>".
extern std::vector<std::string> recorded;

// The number of file writes that succeed before the rest fail; -1 for all.
extern int writes_before_failure;

// The number of times interrupt_requested() answers false before it
// answers true, as if Ctrl-C came then; -1 for never.
extern int asks_before_interrupt;

#endif
