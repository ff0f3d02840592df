// The phone-information pages: their item lists ({colour, text}, shown
// paged), the calibration-text segmenter and the chip UID.
#pragma once

#include <stddef.h>

#include "phase_check.h"

#define INFO_TEXT_SIZE 256
#define INFO_MAX_ITEMS 256
#define INFO_SEGMENT_MAX 63  // bytes of one calibration segment
#define INFO_MAX_GROUPS 3
#define INFO_MAX_STATION_LINES 50
#define UID_READ_MAX 50

#define UID_NODE "/sys/class/misc/zelq_efuse_otp/uid"
#define UID_NODE_OTHER "/sys/class/misc/zelq_otp_ap_efuse/uid"

struct info_item {
  int color;  // UI colour index: 0 white, 2 red, 4 green
  char text[INFO_TEXT_SIZE];
};

// Items in groups; every group starts on a new page.
struct info_list {
  info_item items[INFO_MAX_ITEMS];
  int count;
  int group_end[INFO_MAX_GROUPS];  // one past each group's last item
  int groups;
};

void info_list_init(info_list* list);
// Appends an item (dropped when the list is full); returns it or NULL.
info_item* info_add(info_list* list, int color, const char* text);
// Ends the current group at the items added so far.
void info_end_group(info_list* list);

// Copies `text` into dst (capacity `cap`, always terminated) with every
// occurrence of `old` replaced by `rep`; what does not fit is cut.
void str_replace(char* dst, size_t cap, const char* text, const char* old,
                 const char* rep);

// Appends the segments of a calibration text: from each ":" to the next
// "BIT" (or the end), at most 63 bytes, with every `old` replaced by `rep`;
// red when the item holds "Not", else green. Returns the items added.
int cali_segments(info_list* list, const char* text, const char* old,
                  const char* rep);

// The UID in the `len` bytes read from a UID node: the text after the
// first ":" and the one character after it, up to the next newline; it must
// begin with an ASCII letter or digit, else (or without ":" or newline) the
// UID is "Invalid".
void uid_from_text(const char* data, size_t len, char* out, size_t outlen);
// The UID of the first UID node that opens ("Invalid" when none).
void getUid(char* out, size_t outlen);

// The station lines of a phase-check record (getTestsAndResult).
void getTestsAndResult(const phase_check_record* rec, info_list* list);

// The identity page's items from what it read.
struct phone_identity {
  phase_check_record record;
  char sn1[PHASE_SN_MAX + 1];
  char sn2[PHASE_SN_MAX + 1];
  const char* imei1;
  const char* imei2;
  unsigned char bt_mac[6];
  unsigned char wifi_mac[6];
  char uid[UID_READ_MAX + 1];
};
void identity_items(const phone_identity* id, info_list* list);

// Pages of a list: the sum over its groups of ceil(items / rows).
int info_page_count(const info_list* list, int rows);

// Shows the list paged under `title` (rows from 2, a page indicator, the
// middle button "下一页" when `next_always` or the list has at least
// max_rows items, right "返回"): 107 or 114 turn the page (after the last
// the first again), 106, 116 or 158 leave; any other key writes the last
// item again. Returns 0.
int info_show_pages(const char* title, const info_list* list, int next_always);
