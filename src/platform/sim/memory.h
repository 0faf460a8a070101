// The simulated machine beyond the platform interface.
#ifndef CARDSNAP_SIM_MEMORY_H
#define CARDSNAP_SIM_MEMORY_H

// Reads the settings (CARDSNAP_SIM_AT, _CARD, _FLAKY, _LOG) and makes the
// machine and its card; a bad one ends the program with status 1 and a
// message, and so does a store log that is dump_path's file (0: the
// command line names none).  After the console is made safe: the card
// image and the store log must not take a closed standard descriptor's
// place.
void set_up_simulated_machine(const char *dump_path);

// True when the store log, if there is one, took every store; otherwise
// says on standard error why it didn't.
bool store_log_kept();

#endif
