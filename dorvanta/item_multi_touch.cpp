// Case 2, the multi-touch test: two yellow boxes follow two fingers; the test
// passes by itself once the fingers, after being apart, come closer by a
// third (protocol B) or half (protocol A) of the greatest distance seen and
// by at least a tenth of the screen height.
#include "item_multi_touch.h"

#include <math.h>
#include <string.h>

#include <atomic>

#include "common/button_wait.h"
#include "common/common_log.h"
#include "common/graphics.h"
#include "common/text_ui.h"
#include "common/ui_geometry.h"
#include "devices/device_seam.h"
#include "item_wait.h"
#include "result_store.h"
#include "test_items.h"
#include "test_worker.h"
#include "touch_panel_device.h"

namespace {

const int kCaseMultiTouch = 2;
const int kAbsBitBytes = 8;

// One finger; -1 in every word while unset or released.
struct mt_point {
  int x, y;
  int reported;  // protocol A: bit 0 x, bit 1 y came for the pending point
  int in_use;    // protocol B: 1 once its slot was selected
};

const mt_point kUnset = {-1, -1, -1, -1};

struct multi_touch_state {
  int width, height;
  int half;          // box half-size: height / 20
  int min_approach;  // 2 * (height / 20)
  int top;           // boxes stay below the title and the tip row
  float ratio_x, ratio_y;
  mt_point a, b, pending;  // worker
  int drawn[2][2];         // where the boxes were drawn last (worker)
  int max;                 // greatest distance seen (worker)
  int slot;  // protocol B: 0 none, 1 first, 2 second finger; A: points seen
  int driver_type;
  std::atomic<int> success;
  test_worker worker;
};

multi_touch_state mt;

void mt_reset(void) {
  mt.width = mt.height = mt.half = mt.min_approach = mt.top = 0;
  mt.ratio_x = mt.ratio_y = 0;
  mt.a = mt.b = mt.pending = kUnset;
  memset(mt.drawn, 0, sizeof(mt.drawn));
  mt.max = 0;
  mt.slot = 0;
  mt.driver_type = 0;
  mt.success.store(0);
  mt.worker.started = 0;
  mt.worker.running.store(0);
}

// A filled square around (x, y), kept inside the drawing area; nothing for
// a point with a coordinate below 1 (unset).
void fill_box(int x, int y) {
  if (x < 1 || y < 1) return;
  int x1 = x - mt.half < 0 ? 0 : x - mt.half;
  int y1 = y - mt.half < mt.top ? mt.top : y - mt.half;
  int x2 = x + mt.half > mt.width ? mt.width : x + mt.half;
  int y2 = y + mt.half > mt.height ? mt.height : y + mt.half;
  if (x1 < x2 && y1 < y2) gr_fill(x1, y1, x2, y2);
}

void show_tips(void) {
  ui_fill_locked();
  ui_show_title("- 多点触摸");
  ui_set_color(UI_COLOR_GREEN);
  ui_show_text(2, 0, "请同时触摸移动两个方框,使之靠近");
  int h = mt.height;
  mt.drawn[0][0] = mt.width - h / 8;
  mt.drawn[0][1] = h / 4;
  mt.drawn[1][0] = h / 8;
  mt.drawn[1][1] = h - h / 8;
  ui_set_color(UI_COLOR_YELLOW);
  for (const auto& at : mt.drawn) fill_box(at[0], at[1]);
  gr_flip();
}

void show_box(void) {
  ui_set_color(UI_COLOR_BACKGROUND);
  for (const auto& at : mt.drawn) fill_box(at[0], at[1]);
  bool success = mt.success.load();
  ui_set_color(success ? UI_COLOR_GREEN : UI_COLOR_YELLOW);
  fill_box(mt.a.x, mt.a.y);
  fill_box(mt.b.x, mt.b.y);
  if (success) {
    ui_set_color(UI_COLOR_GREEN);
    ui_show_text(3, 0, "成功");
  }
  gr_flip();
  mt.drawn[0][0] = mt.a.x;
  mt.drawn[0][1] = mt.a.y;
  mt.drawn[1][0] = mt.b.x;
  mt.drawn[1][1] = mt.b.y;
}

bool held(const mt_point& p) {
  return p.x != -1 && p.y != -1;
}

// The pass rule after a complete report: the greatest distance grows while
// the fingers move apart; coming back by max / divisor and by the minimum
// approach succeeds. One finger alone starts over.
void judge_distance(int divisor) {
  if (held(mt.a) && held(mt.b)) {
    double dx = mt.a.x - mt.b.x, dy = mt.a.y - mt.b.y;
    int d = (int)sqrt(dx * dx + dy * dy);
    if (d > mt.max) {
      mt.max = d;
    } else if (mt.max - d >= mt.max / divisor &&
               mt.max - d >= mt.min_approach) {
      LOGD("%s: max = %d, d = %d: success\n", __func__, mt.max, d);
      mt.success.store(1);
      test_worker_post(&mt.worker, 1);
    }
  } else if (!held(mt.b)) {
    mt.max = 0;
  }
}

// ratio * value in float, as the panel's points are scaled.
int scaled(float ratio, int value, int screen) {
  float product = ratio * (float)value;
  return touch_position(product, screen);
}

mt_point* selected_point(void) {
  return mt.slot == 2 ? &mt.b : &mt.a;
}

void multitouch_handle_event_typeB(const struct input_event* ev) {
  if (ev->type == EV_SYN) {
    judge_distance(3);
    show_box();
    return;
  }
  if (ev->type != EV_ABS) return;
  switch (ev->code) {
    case ABS_MT_SLOT:
      if (ev->value == 0 || ev->value == 1) {
        mt.slot = ev->value + 1;
        selected_point()->in_use = 1;
      }
      break;
    case ABS_MT_POSITION_X:
      selected_point()->x = scaled(mt.ratio_x, ev->value, mt.width);
      break;
    case ABS_MT_POSITION_Y:
      selected_point()->y = scaled(mt.ratio_y, ev->value, mt.height);
      break;
    case ABS_MT_TRACKING_ID:
      if (ev->value < 0) *selected_point() = kUnset;
      break;
    default:
      break;
  }
}

void multitouch_handle_event_typeA(const struct input_event* ev) {
  if (ev->type == EV_ABS) {
    if (ev->code == ABS_MT_POSITION_X) {
      mt.pending.x = scaled(mt.ratio_x, ev->value, mt.width);
      mt.pending.reported |= 1;
    } else if (ev->code == ABS_MT_POSITION_Y) {
      mt.pending.y = scaled(mt.ratio_y, ev->value, mt.height);
      mt.pending.reported |= 2;
    }
    return;
  }
  if (ev->type != EV_SYN) return;
  if (ev->code == SYN_MT_REPORT) {
    if (mt.slot == 0)
      mt.a = mt.pending;
    else if (mt.slot == 1)
      mt.b = mt.pending;
    else
      LOGE("%s: data error !\n", __func__);
    mt.slot++;
    mt.pending = kUnset;
    mt.pending.reported = 0;
    return;
  }
  if (ev->code != SYN_REPORT) return;
  // A third point in one report is as wrong as one: start over.
  if (mt.slot != 2) {
    mt.a = mt.b = kUnset;
    mt.max = 0;
  } else {
    judge_distance(2);
  }
  mt.slot = 0;
  show_box();
}

int check_driver_type(int fd) {
  unsigned char bits[kAbsBitBytes] = {0};
  if (phone_dev_ioctl(fd, EVIOCGBIT(EV_ABS, sizeof(bits)), bits) < 0)
    LOGE_FAIL("EVIOCGBIT failed");
  return mt_driver_type(bits);
}

void mt_opened(int fd, int max_x, int max_y) {
  mt.a = mt.b = mt.pending = kUnset;
  mt.pending.reported = 0;
  mt.ratio_x = (float)mt.width / max_x;
  mt.ratio_y = (float)mt.height / max_y;
  mt.driver_type = check_driver_type(fd);
}

void mt_event(int fd, const struct input_event* ev) {
  if (mt.driver_type == MT_DRIVER_TYPE_B)
    multitouch_handle_event_typeB(ev);
  else if (mt.driver_type == MT_DRIVER_TYPE_A)
    multitouch_handle_event_typeA(ev);
  else
    mt.driver_type = check_driver_type(fd);
}

const touch_panel_reader kMtReader = {mt_opened, mt_event};

void* multitouch_thread(void*) {
  touch_panel_worker(&mt.worker, &kMtReader);
  return nullptr;
}

// A new test's state for a width x height screen.
void mt_start(int width, int height) {
  mt_reset();
  mt.width = width;
  mt.height = height;
  mt.half = height / 20;
  mt.min_approach = 2 * (height / 20);
  mt.top = ui_geo.text_height + ui_geo.title_height;
}

bool has_axis(const unsigned char bits[8], int axis) {
  return (bits[axis / 8] >> (axis % 8)) & 1;
}

}  // namespace

int mt_driver_type(const unsigned char bits[8]) {
  if (!has_axis(bits, ABS_MT_POSITION_X) ||
      !has_axis(bits, ABS_MT_POSITION_Y)) {
    LOGE("%s: the touch device reports no multi-touch positions\n", __func__);
    return MT_DRIVER_NONE;
  }
  if (has_axis(bits, ABS_MT_SLOT) || has_axis(bits, ABS_MT_TRACKING_ID))
    return MT_DRIVER_TYPE_B;
  return MT_DRIVER_TYPE_A;
}

void mt_replay_events(int width, int height, int max_x, int max_y,
                      int driver_type, const struct input_event* events,
                      size_t n) {
  mt_start(width, height);
  if (max_x <= 0 || max_y <= 0) return;
  mt_opened(-1, max_x, max_y);
  mt.driver_type = driver_type;
  for (size_t i = 0; i < n; i++) mt_event(-1, &events[i]);
}

int test_multi_touch_start(void) {
  mt_start(gr_fb_width(), gr_fb_height());
  gr_tp_flag(1);
  show_tips();
  test_worker_start(&mt.worker, multitouch_thread, nullptr);
  int ret = ui_handle_button(nullptr, nullptr, nullptr);
  // Joined before the drawing flag changes: the worker may still flip.
  test_worker_stop(&mt.worker);
  gr_tp_flag(0);
  save_result(kCaseMultiTouch, ret);
  item_wait_ms(500);
  return ret;
}
