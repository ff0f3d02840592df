// The item lists of the phone-information pages: building them from the
// modem's texts, the phase-check record, the MAC addresses and the UID.
#include <ctype.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "common/common_log.h"
#include "common/text_ui.h"
#include "phone_info.h"
#include "phone_mac.h"
#include "platform/phone_root.h"

namespace {

int starts_alnum(const char* text) {
  unsigned char c = (unsigned char)text[0];
  return c < 0x80 && isalnum(c);
}

}  // namespace

void info_list_init(info_list* list) {
  memset(list, 0, sizeof(*list));
}

// Text beyond 255 bytes is cut. The returned pointer refers into the list itself.
info_item* info_add(info_list* list, int color, const char* text) {
  if (list->count >= INFO_MAX_ITEMS) return nullptr;
  info_item* item = &list->items[list->count++];
  item->color = color;
  snprintf(item->text, sizeof(item->text), "%s", text);
  return item;
}

void info_end_group(info_list* list) {
  if (list->groups >= INFO_MAX_GROUPS) return;
  // A group starts where the previous one ended: with ends at 5 and 9, the second group is items 5
  // to 8.
  int start = list->groups > 0 ? list->group_end[list->groups - 1] : 0;
  if (list->count == start) return;  // an empty group adds no page
  list->group_end[list->groups++] = list->count;
}

// Scans only the source text, so an `old` that appears inside `rep` is not replaced again. An
// empty `old` copies the text unchanged. `dst` must not overlap the inputs.
void str_replace(char* dst, size_t cap, const char* text, const char* old,
                 const char* rep) {
  if (cap == 0) return;
  size_t old_len = strlen(old), rep_len = strlen(rep), n = 0;
  auto put = [&](const char* s, size_t len) {
    // One byte stays reserved for the terminator. n never passes cap - 1, so the subtraction
    // cannot wrap, and once dst is full further pieces copy nothing.
    size_t room = cap - 1 - n;
    if (len > room) len = room;
    memcpy(dst + n, s, len);
    n += len;
  };
  while (*text != '\0') {
    const char* hit = old_len > 0 ? strstr(text, old) : nullptr;
    if (hit == nullptr) {
      put(text, strlen(text));
      break;
    }
    put(text, (size_t)(hit - text));
    put(rep, rep_len);
    text = hit + old_len;
  }
  dst[n] = '\0';
}

// For "A: ok BIT B: Not BIT" this adds " ok " in green and " Not " in red; the blanks around the
// words are kept.
int cali_segments(info_list* list, const char* text, const char* old,
                  const char* rep) {
  int added = 0;
  for (const char* colon = strchr(text, ':'); colon != nullptr;) {
    const char* start = colon + 1;
    const char* end = strstr(start, "BIT");
    size_t len = end != nullptr ? (size_t)(end - start) : strlen(start);
    // The cut comes before the replacement, so an `old` split by it stays as it is, and a "Not"
    // beyond it does not turn the item red.
    if (len > INFO_SEGMENT_MAX) len = INFO_SEGMENT_MAX;
    char segment[INFO_SEGMENT_MAX + 1];
    memcpy(segment, start, len);
    segment[len] = '\0';
    char shown[INFO_TEXT_SIZE];
    str_replace(shown, sizeof(shown), segment, old, rep);
    // The colour is judged on the replaced text, so `rep` can affect it.
    int color = strstr(shown, "Not") != nullptr ? UI_COLOR_RED : UI_COLOR_GREEN;
    if (info_add(list, color, shown) == nullptr) break;
    added++;
    if (end == nullptr) break;
    // The search resumes at "BIT", so further colons inside a segment remain part of its text.
    colon = strchr(end, ':');
  }
  return added;
}

// "uid: AB12\n" gives "AB12". "Invalid" is stored first, so the early returns leave it in place.
// The newline must lie within the first 50 bytes.
void uid_from_text(const char* data, size_t len, char* out, size_t outlen) {
  char buf[UID_READ_MAX + 1];
  if (len > UID_READ_MAX) len = UID_READ_MAX;
  memcpy(buf, data, len);
  buf[len] = '\0';
  snprintf(out, outlen, "Invalid");
  const char* colon = strchr(buf, ':');
  // With the colon as the last character, colon + 2 would point past the terminator.
  if (colon == nullptr || colon[1] == '\0') return;
  const char* start = colon + 2;  // past ":" and the blank after it
  const char* nl = strchr(colon + 1, '\n');
  // A newline directly after the colon lies before `start` and would give a negative length.
  if (nl == nullptr || nl < start) return;
  snprintf(out, outlen, "%.*s", (int)(nl - start), start);
  LOGD("%s: mmitest out of uid: %s! uid length: %d! %d IN\n", "getUid", out,
       (int)strlen(out), __LINE__);
  // This also catches an empty UID, where the newline follows the blank at once.
  if (!starts_alnum(out)) {
    snprintf(out, outlen, "Invalid");
    LOGD("%s: mmitest out of uid: %s! %d IN\n", "getUid", out, __LINE__);
  }
}

void getUid(char* out, size_t outlen) {
  int fd = open(phone_path(UID_NODE), O_RDONLY | O_CLOEXEC);
  // The second node is tried only when the first does not open, not when its content is unusable.
  if (fd < 0) fd = open(phone_path(UID_NODE_OTHER), O_RDONLY | O_CLOEXEC);
  LOGD("%s: fd: %d! %d IN\n", __func__, fd, __LINE__);
  if (fd < 0) {
    LOGE("%s: can't get fstat! %d IN\n" FAIL_SUFFIX "\n", __func__, __LINE__,
         FAIL_ARGS);
    snprintf(out, outlen, "Invalid");
    return;
  }
  char data[UID_READ_MAX + 1] = {0};
  ssize_t n = read(fd, data, UID_READ_MAX);
  close(fd);
  // A failed read is passed on as zero bytes, which ends as "Invalid".
  if (n < 0) n = 0;
  LOGD("%s: %s data read ret: %d, size: %d, data: %s\n", __func__, "uid",
       (int)n, UID_READ_MAX, data);
  uid_from_text(data, (size_t)n, out, outlen);
}

void getTestsAndResult(const phase_check_record* rec, info_list* list) {
  // The raw count is tested here: a stored 0 gives one "NOT TEST" line, while a negative count
  // falls through to the next check.
  if (!rec->valid || rec->station_num == 0) {
    if (!rec->valid) LOGD("%s: mmitest out of Result1\n", __func__);
    info_add(list, UI_COLOR_RED, "NOT TEST");
    return;
  }
  if (rec->stations == 0) return;  // a negative count: no line at all
  // An unusable first name makes the whole list count as untested, even if later names are filled.
  if (!starts_alnum(rec->names[0])) {
    LOGD("%s: mmitest out of Result2 %d IN\n", __func__, __LINE__);
    info_add(list, UI_COLOR_RED, "NOT TEST");
    return;
  }
  for (int i = 0; i < rec->stations && i < INFO_MAX_STATION_LINES; i++) {
    const char* state;
    int color;
    // The not-tested bit is checked first and wins over a failed bit for the same station.
    if (isStationTest(rec, i)) {
      state = "NOT TEST";
      color = UI_COLOR_WHITE;
    } else if (!isStationPass(rec, i)) {
      state = "FAILED";
      color = UI_COLOR_RED;
    } else {
      state = "PASS";
      color = UI_COLOR_GREEN;
    }
    char line[INFO_TEXT_SIZE];
    snprintf(line, sizeof(line), "%s %s\n", rec->names[i], state);
    info_add(list, color, line);
  }
}

void identity_items(const phone_identity* id, info_list* list) {
  char bt[MAC_TEXT_SIZE], wifi[MAC_TEXT_SIZE];
  mac_to_text(id->bt_mac, bt, sizeof(bt));
  mac_to_text(id->wifi_mac, wifi, sizeof(wifi));
  info_add(list, UI_COLOR_WHITE, "SN:");
  // The colour depends on the exact text get_sn writes for an unusable number, so both places must
  // change together.
  info_add(list,
           strcmp(id->sn1, "Invalid sn1") == 0 ? UI_COLOR_RED : UI_COLOR_GREEN,
           id->sn1);
  info_add(list,
           strcmp(id->sn2, "Invalid sn2") == 0 ? UI_COLOR_RED : UI_COLOR_GREEN,
           id->sn2);
  info_add(list, UI_COLOR_WHITE, "IMEI:");
  info_add(list, UI_COLOR_GREEN, id->imei1);
  info_add(list, UI_COLOR_GREEN, id->imei2);
  info_add(list, UI_COLOR_WHITE, "Bluetooth Mac Address:");
  info_add(list, UI_COLOR_GREEN, bt);
  info_add(list, UI_COLOR_WHITE, "Wifi Mac Address:");
  // The lowest bit of the first byte marks a group address, which no single device may own: 0x01
  // is refused, 0x02 is shown.
  if (id->wifi_mac[0] & 1)
    info_add(list, UI_COLOR_RED, "Invalid WIFI Mac");
  else
    info_add(list, UI_COLOR_GREEN, wifi);
  info_add(list, UI_COLOR_WHITE, "Phasecheck Result:");
  getTestsAndResult(&id->record, list);
  info_add(list, UI_COLOR_WHITE, "UID:");
  info_add(list, UI_COLOR_GREEN, id->uid);
  // Pages are counted per group, so the items must be closed into one to be counted.
  info_end_group(list);
}
