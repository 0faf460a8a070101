// A platform that writes down, in order, what the tool asks of it.
#ifndef CARDSNAP_RECORDING_PLATFORM_H
#define CARDSNAP_RECORDING_PLATFORM_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "../src/platform.h"

// "out:<text>", "err:<text>", "reach:<physical hex>+<length>",
// "store:<physical hex>=<value hex>", "read:<physical hex>+<length>",
// "compare:<physical hex>+<length>", "write:<file>:<what>+<length>",
// "sync:<file>+<length>", "readback:<file>:<offset>+<length>",
// "close:<file>", "exit:<status>".  What was written is "page" when the
// bytes are the selected page's true ones, "read <n>" when they are its
// nth read's wrong ones, from the buffer of the last read; else "other".
extern std::vector<std::string> recorded;

// Clears what was recorded, the file, each page's count of reads, and
// every setting below back to its default.
void start_recording();

// The card is the simulated one of expect.h: its built-in pages, and
// its wrong reads.  How many of a page's first reads (copies and
// compares alike, counted from its first selection) show wrong bytes,
// each read a different wrong; -1 for all of them.  Pages not named read
// true.
extern std::map<unsigned, int> wrong_reads;

// What file_open_for_output() answers: file_opened (the default; the
// file is handle 3), file_cant_open, or file_refused with open_refusal.
extern file_opening open_answer;
extern const char *open_refusal;

// What memory_reach() answers: 0 (the default), or a reason.
extern const char *reach_refusal;

// The number of file writes that succeed before the rest fail; -1 (the
// default) for all.
extern int writes_before_failure;

// The number of times interrupt_requested() answers false before it
// answers true, as if Ctrl-C came then; -1 (the default) for never.
extern int asks_before_interrupt;

// The file keeps what it is written, from offset 0 on, and gives it back
// to file_read.  These writes (counted from 0) are taken whole but stored
// with every byte changed, as a disk that loses a write.
extern std::set<unsigned> writes_changed;

// What file_sync() answers; synced_to_read_back by default.
extern file_synced sync_answer;

// The offset whose file_read fails, as at a bad sector or the file's
// end; -1 (the default) for none.
extern long read_fails_at;

// Runs cardsnap_main with the arguments after the program's name, up to
// its end, which process_exit() records; returns the status.
int run_cardsnap(std::vector<const char *> arguments);

#endif
