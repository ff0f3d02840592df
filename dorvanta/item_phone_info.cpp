// The phone-information sub-menu's pages: the RF calibration state read
// from the modem at start-up, the software versions and the phone identity
// (serial numbers, IMEIs, MAC addresses, station record, chip UID). They run
// on the main thread; their state is local to each call.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <memory>

#include <cutils/properties.h>

#include "common/button_wait.h"
#include "common/common_log.h"
#include "common/graphics.h"
#include "common/key_queue.h"
#include "common/text_ui.h"
#include "common/ui_geometry.h"
#include "modem_state.h"
#include "phone_info.h"
#include "phone_mac.h"
#include "platform/phone_root.h"
#include "test_items.h"

namespace {

// Builds text pages about the phone and keeps them on screen until the operator backs out.
// test_cali_info and test_phone_info_show fill an info_list, which info_show_pages then splits
// into pages by screen rows and group ends. test_version_show draws its few rows directly and runs
// its own wait. Modem texts are taken from g_modem only after modem_is_ready() says so and stay
// blank otherwise.
const char kCaliTitle[] = "- RF CALI测试";
const char kVersionTitle[] = " 手机软件版本信息";
const char kIdentityTitle[] = "- 手机信息测试";
const size_t kKernelVersionMax = 255;

void page_start(const char* title) {
  ui_fill_locked();
  ui_show_title(title);
}

// The ends are exclusive and rising, so the first end above the index names the group. With ends 3
// and 5, index 2 is in group 0, index 3 in group 1, and index 6 gives 2, the value for items after
// the last end.
int group_of(const info_list* list, int index) {
  for (int g = 0; g < list->groups; g++)
    if (index < list->group_end[g]) return g;
  return list->groups;
}

int show_item(int row, const info_item& item) {
  ui_set_color(item.color);
  return ui_show_text(row, 0, item.text);
}

// Waits for a key that leaves (0) or turns the page (1); other keys write
// `last` again at `last_row`.
int wait_page_key(const char* middle, const info_item* last, int last_row) {
  for (;;) {
    int key = ui_wait_button(NULL, middle, "返回");
    switch (key) {
      case KEY_VIR_NEXT_PAGE:
      case KEY_CODE_VOLUMEDOWN:
        return 1;
      case KEY_VIR_FAIL:
      case KEY_CODE_POWER:
      case KEY_CODE_BACK:
        LOGD("%s: exist\n", "info_show_pages");
        return 0;
      default:
        LOGE_FAIL_AS("info_show_pages", "the key is unexpected!");
        // An empty list has no last item, so nothing is redrawn.
        if (last != nullptr) show_item(last_row, *last);
        break;
    }
  }
}

}  // namespace

// Rounds each group up to whole pages, because info_show_pages starts a new page at a group's end.
// With 10 rows, ends 12 and 15 and 18 items, the sum is 2 + 1 + 1 = 4. An empty list gives 0.
int info_page_count(const info_list* list, int rows) {
  // Keeps the divisions below from dividing by zero.
  if (rows < 1) rows = 1;
  int pages = 0, start = 0;
  for (int g = 0; g < list->groups; g++) {
    int n = list->group_end[g] - start;
    pages += (n + rows - 1) / rows;
    start = list->group_end[g];
  }
  int rest = list->count - start;  // items after the last group's end
  if (rest > 0) pages += (rest + rows - 1) / rows;
  return pages;
}

int info_show_pages(const char* title, const info_list* list, int next_always) {
  const int rows = max_rows > 0 ? max_rows : 1;
  // The label is only a hint: wait_page_key accepts the volume-down key as a page turn even when
  // middle is null.
  const char* middle =
      next_always || list->count >= max_rows ? "下一页" : nullptr;
  const int pages = info_page_count(list, rows);
  int page = 1, row = 2, last_row = 2;
  page_start(title);
  // One pass draws one item, and the wait comes only when a page is complete. The index carries
  // over from page to page. An empty list draws nothing but still waits for a key.
  for (int i = 0;;) {
    const info_item* last = nullptr;
    if (i < list->count) {
      last_row = row;
      last = &list->items[i];
      row = show_item(row, *last);
      i++;
    }
    int page_full = row - 2 >= rows;
    // Compares the next item with the one just drawn, so a group's end breaks the page even with
    // rows left. When i is below count an item was drawn in this pass, so i - 1 is valid.
    int group_ends =
        i < list->count && group_of(list, i) != group_of(list, i - 1);
    if (i < list->count && !page_full && !group_ends) continue;
    ui_show_page(page, pages);
    gr_flip();
    if (wait_page_key(middle, last, last_row) == 0) return 0;
    // After the last page the display wraps round, so a one-page list simply draws itself again.
    if (i >= list->count) {
      LOGD("%s: turn to the first page\n", __func__);
      i = 0;
      page = 1;
    } else {
      LOGD("%s: turn to the next page\n", __func__);
      page++;
    }
    row = 2;
    page_start(title);
  }
}

int test_cali_info(void) {
  std::unique_ptr<info_list> list(new info_list);
  info_list_init(list.get());
  int lte = 0;
  char prop[PROPERTY_VALUE_MAX] = {0};
  property_get("persist.modem.l.enable", prop, "");
  // The modem is asked for its configuration only when the property is "1"; both conditions must
  // hold for the extra group.
  if (strcmp(prop, "1") == 0 && test_modem_getlteconf() != 4) lte = 1;
  // One reading decides all three texts, so the pages cannot mix real and blanked ones.
  int ready = modem_is_ready();
  const char* text0 = ready ? g_modem.cali_info[0] : "";
  const char* text1 = ready ? g_modem.cali_info[1] : "";
  const char* text2 = ready ? g_modem.cali_info[2] : "";
  int n0 = cali_segments(list.get(), text0, "calibrated", "cali");
  info_end_group(list.get());
  int n2 = 0;
  // cali_info[2] is listed before cali_info[1]. Ending the group right after its segments makes
  // the next ones start on a new page.
  if (lte) {
    n2 = cali_segments(list.get(), text2, "BAND", "WCDMA BAND");
    info_end_group(list.get());
  }
  int n1 = cali_segments(list.get(), text1, "BAND", "WCDMA BAND");
  info_end_group(list.get());
  LOGD("%s: gsm_num = %d,%d,%d\n", __func__, n0, n1, n2);
  return info_show_pages(kCaliTitle, list.get(), 1);
}

int test_version_show(void) {
  // The 32 extra bytes hold the label, so a property value of full length is not cut.
  char prop[PROPERTY_VALUE_MAX], line[PROPERTY_VALUE_MAX + 32];
  page_start(kVersionTitle);
  ui_set_color(UI_COLOR_WHITE);
  property_get("ro.product.model", prop, "");
  snprintf(line, sizeof(line), "BB Chip: %s", prop);
  int row = ui_show_text(2, 0, line) + 1;
  property_get("ro.build.version.release", prop, "");
  snprintf(line, sizeof(line), "Android Version:%s", prop);
  row = ui_show_text(row, 0, line) + 1;

  const char* path = "/proc/version";
  int fd = open(phone_path(path), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    LOGE("%s: open %s fail!" FAIL_SUFFIX "\n", __func__, path, FAIL_ARGS);
  } else {
    // Zeroed and one byte longer than the read, so the text is terminated whatever length arrives.
    char kernel[kKernelVersionMax + 1] = {0};
    ssize_t n = read(fd, kernel, kKernelVersionMax);
    close(fd);
    if (n < 0) {
      LOGE_FAIL("read error");
    } else {
      LOGD("%s: kernelver: %s\n", __func__, kernel);
      row = ui_show_text(row, 0, kernel) + 1;
    }
  }
  const char* modem = modem_is_ready() ? test_modem_get_ver() : "";
  LOGD("%s: modemver: %s\n", __func__, modem);
  ui_show_text(row, 0, modem);
  gr_flip();
  // Answers other than 2 are ignored and the wait starts again.
  while (ui_handle_button(NULL, NULL, "返回") != 2) {
  }
  return 0;
}

int test_phone_info_show(void) {
  std::unique_ptr<phone_identity> id(new phone_identity());
  page_start(kIdentityTitle);
  ui_set_color(UI_COLOR_WHITE);
  char text[MAC_TEXT_SIZE];
  generate_bt_mac(id->bt_mac);
  mac_to_text(id->bt_mac, text, sizeof(text));
  LOGD("%s: mmitest info_show Local MAC address:%s\n", __func__, text);
  generate_wifi_mac(id->wifi_mac);
  mac_to_text(id->wifi_mac, text, sizeof(text));
  LOGD("%s: mmitest info_show Local MAC address:%s\n", __func__, text);

  // The record has to be filled before getSn1 and getSn2 are given it.
  checkPhaseValue(&id->record);
  getSn1(&id->record, id->sn1, sizeof(id->sn1));
  getSn2(&id->record, id->sn2, sizeof(id->sn2));
  LOGD("%s: mmitest sn1=%s\n", __func__, id->sn1);
  LOGD("%s: mmitest sn2=%s\n", __func__, id->sn2);
  getUid(id->uid, sizeof(id->uid));
  int ready = modem_is_ready();
  id->imei1 = ready ? g_modem.imei1 : "";
  id->imei2 = ready ? g_modem.imei2 : "";

  std::unique_ptr<info_list> list(new info_list);
  info_list_init(list.get());
  identity_items(id.get(), list.get());
  return info_show_pages(kIdentityTitle, list.get(), 0);
}
