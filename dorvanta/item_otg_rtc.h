// The OTG test's probes and checks (case 25); the start functions of the
// OTG and real-time-clock tests are in test_items.h.
#pragma once

// The board's OTG kind, probed in the order type A (1), USB3 (3), type C
// (2); -1 when there is none.
int is_support_otg(void);

// The cable checks of the three kinds: up to 30 rounds with a countdown on
// screen. 1 host, 2 device, 0 when the wait ended (fail posted), -1 when the
// test stopped or a role node failed.
int check_typeA_otg_status(void);
int check_usb3_otg_status(void);
int check_typeC_otg_status(void);

// Up to 10 rounds for the USB disk, then its size and the pass button for
// the operator (or fail posted).
void get_udisk_size(void);

// The OTG test's worker.
void* otg_check_thread(void*);
