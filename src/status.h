/* The statuses that cardsnap ends with, for batch files and scripts to
 * test.  Plain definitions, so that the DOS program's assembly includes
 * them too: 93 is given there, before any C++ runs. */
#ifndef CARDSNAP_STATUS_H
#define CARDSNAP_STATUS_H

#define status_done 0
#define status_unsteady_pages 92
#define status_old_processor 93
#define status_interrupted 94
#define status_write_failed 95
#define status_card_unreachable 96
#define status_bad_address 97
#define status_open_failed 98
#define status_usage 99
#define status_close_failed 255

#endif
