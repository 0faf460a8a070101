/* The statuses that cardsnap ends with, for batch files and scripts to
 * test.  Plain definitions, one a line, so that the build makes the DOS
 * program's %defines from them too: 91 is given there alone. */
#ifndef CARDSNAP_STATUS_H
#define CARDSNAP_STATUS_H

#define status_done 0
#define status_check_failed 90
#define status_no_room 91
#define status_unsteady_pages 92
#define status_interrupted 94
#define status_write_failed 95
#define status_card_unreachable 96
#define status_bad_address 97
#define status_open_failed 98
#define status_usage 99
#define status_close_failed 255

#endif
