// Menu navigation: pure functions over the menu record.
#include "common/common_log.h"
#include "common/key_queue.h"
#include "common/ui_geometry.h"
#include "menu_ui.h"

namespace {

int min_int(int a, int b) {
  return a < b ? a : b;
}

// Wraps to page 1 after the last page. With 13 rows, 5 a page, the ranges go 0-5, 5-10, then 10-15
// cut to 10-13, then back to 0-5. A single page wraps onto itself and keeps its highlight.
int next_page(menu* m) {
  int per_page = max_items;
  m->page++;
  m->first = (uint8_t)(m->first + per_page);
  m->end = (uint8_t)(m->end + per_page);
  if (m->first >= m->items) {
    m->page = 1;
    m->first = 0;
    m->end = (uint8_t)min_int(m->items, per_page);
  } else if (m->end >= m->items) {
    m->end = m->items;
  }
  if (m->pages > 1) m->highlight = m->first;
  return -1;
}

int highlight_down(menu* m) {
  int per_page = max_items;
  m->highlight++;
  // Stepping off the page turns it: from row 4 to 5 with 5 a page, first becomes 5 and end at most
  // 10. If that step also passes the last row, the wrap below resets the page again.
  if (m->highlight - m->first >= per_page) {
    int old_first = m->first;
    m->first = (uint8_t)(old_first + per_page);
    m->end = (uint8_t)min_int(old_first + 2 * per_page, m->items);
    m->page++;
  }
  if (m->highlight >= m->items) {
    m->page = 1;
    m->highlight = 0;
    m->first = 0;
    m->end = (uint8_t)min_int(m->items, per_page);
  }
  return -1;
}

}  // namespace

int device_handle_key(int key) {
  if (key >= 1 && key <= max_items) {
    LOGD("%s: press item No = %d\n", __func__, key);
    return key;
  }
  switch (key) {
    case KEY_VIR_FAIL:
      LOGD("%s: press KEY_VIR_FAIL, the action: GO_HOME\n", __func__);
      return GO_HOME;
    case KEY_VIR_NEXT_PAGE:
      LOGD("%s: press KEY_VIR_NEXT_PAGE, the action: NEXT_PAGE\n", __func__);
      return NEXT_PAGE;
    case KEY_CODE_VOLUMEDOWN:
      LOGD("%s: press KEY_VOLUMEDOWN, the action: HIGHLIGHT_DOWN\n", __func__);
      return HIGHLIGHT_DOWN;
    case KEY_CODE_VOLUMEUP:
      LOGD("%s: press KEY_VOLUMEUP, the action: SELECT_ITEM\n", __func__);
      return SELECT_ITEM;
    case KEY_CODE_POWER:
      LOGD("%s: press KEY_POWER, the action: GO_BACK\n", __func__);
      return GO_BACK;
    default:
      LOGD("%s: default, the action: NO_ACTION\n", __func__);
      return NO_ACTION;
  }
}

int menu_change(menu* m, int action) {
  switch (action) {
    case NEXT_PAGE:
      return next_page(m);
    case GO_HOME:
    case GO_BACK:
      return -2;
    case SELECT_ITEM:
      return m->highlight;
    case HIGHLIGHT_DOWN:
      return highlight_down(m);
    default:
      break;
  }
  // Row keys count from 1 within the shown page: key 2 on a page starting at row 5 selects row 6.
  // On a last page holding rows 10 to 12, key 4 has no row and gives -1.
  if (action >= 1 && m->end - m->first >= action) {
    m->highlight = (uint8_t)(m->first + action - 1);
    LOGD("%s: mmitest TOUCH SELECT_ITEM\n", __func__);
    return m->highlight;
  }
  return -1;
}
