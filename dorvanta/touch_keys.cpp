// Touch devices and their virtual keys.
#include "touch_keys.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "common/common_log.h"
#include "common/key_queue.h"
#include "common/ui_geometry.h"
#include "config_file.h"
#include "devices/device_seam.h"
#include "platform/phone_root.h"

namespace {

const char kBoardKeysPrefix[] = "/sys/board_properties/virtualkeys.";
const int kBoardLinesMax = 32;
const int kBoardLineBytes = 1280;

touch_device devices[TOUCH_MAX_DEVICES];

// Reads one axis range; an axis the device does not answer counts as empty.
void read_range(int fd, int axis, int* min, int* max) {
  struct input_absinfo info;
  memset(&info, 0, sizeof(info));
  if (phone_dev_ioctl(fd, EVIOCGABS(axis), &info) < 0) {
    *min = *max = 0;
    return;
  }
  *min = info.minimum;
  *max = info.maximum;
}

touch_device* find_or_add(int fd) {
  for (touch_device& d : devices)
    if (d.used && d.fd == fd) return &d;
  for (touch_device& d : devices) {
    if (d.used) continue;
    memset(&d, 0, sizeof(d));
    d.used = 1;
    d.fd = fd;
    d.tracking_id = -1;
    read_range(fd, ABS_MT_POSITION_X, &d.min_x, &d.max_x);
    read_range(fd, ABS_MT_POSITION_Y, &d.min_y, &d.max_y);
    d.is_touch = d.max_x != d.min_x && d.max_y != d.min_y;
    if (d.is_touch) setup_virtual_keys(&d);
    return &d;
  }
  return nullptr;  // a ninth device: no touch handling
}

// The board file's key lines, joined by ':'; "" when there are none. Up to
// 32 lines; comment lines and blank lines are no key lines and do not count.
std::string board_key_lines(FILE* fp) {
  std::string joined;
  char line[kBoardLineBytes];
  int kept = 0;
  while (kept < kBoardLinesMax && fgets(line, sizeof(line), fp) != nullptr) {
    if (line[0] == '#') continue;
    line[strcspn(line, "\n")] = '\0';
    if (line[0] == '\0') continue;
    if (!joined.empty()) joined += ':';
    joined += line;
    kept++;
  }
  return joined;
}

// The board's own key lines of the device `fd`; "" when there are none.
std::string board_description(int fd) {
  char name[256] = {0};
  if (phone_dev_ioctl(fd, EVIOCGNAME(sizeof(name) - 1), name) < 0) {
    LOGE_FAIL_AS("setup_virtual_keys",
                 "[Touch] Could not find virtual keys device name");
    return "";
  }
  // The device name becomes part of a path: only a plain file name may.
  if (!phone_is_plain_name(name)) {
    LOGE_AS("setup_virtual_keys",
            "[Touch] device name %s is no plain file name\n", name);
    return "";
  }
  std::string path = std::string(kBoardKeysPrefix) + name;
  FILE* fp = fopen(phone_path(path.c_str()), "r");
  if (fp == nullptr) {
    LOGE_FAIL_AS("setup_virtual_keys",
                 "[Touch] Could not open virtual keys file");
    return "";
  }
  std::string joined = board_key_lines(fp);
  fclose(fp);
  return joined;
}

std::string generated_description(void) {
  const ui_geometry& g = ui_geo;
  int y = g.height - g.button_height / 2;
  char group[96];
  std::string text;
  const int buttons[3][2] = {{KEY_VIR_PASS, g.button_width / 2},
                             {KEY_VIR_FAIL, g.width - g.button_width / 2},
                             {KEY_VIR_NEXT_PAGE, g.width / 2}};
  for (const auto& b : buttons) {
    snprintf(group, sizeof(group), "%s0x01:%d:%d:%d:%d:%d",
             text.empty() ? "" : ":", b[0], b[1], y, g.button_width,
             g.button_height);
    text += group;
  }
  for (int n = 1; n <= max_items; n++) {
    snprintf(group, sizeof(group), ":0x01:%d:%d:%d:%d:%d", n, g.width / 2,
             g.title_height + (n - 1) * g.item_height + g.item_height / 2,
             g.width, g.item_height);
    text += group;
  }
  return text;
}

// In 64 bits: board centres and scaled positions may lie anywhere in int.
bool inside(const virtual_key& k, int x, int y) {
  return llabs((long long)k.cx - x) < k.w / 2 &&
         llabs((long long)k.cy - y) < k.h / 2;
}

// value * screen / (max - min), in 64 bits: the driver's range may span all
// of int. A result beyond int (a value far outside the range) is held at
// int's ends, which no key reaches.
int scale_position(int value, int screen, int min, int max) {
  long long scaled = (long long)value * screen / ((long long)max - min);
  if (scaled > INT_MAX) return INT_MAX;
  if (scaled < INT_MIN) return INT_MIN;
  return (int)scaled;
}

void take_position(touch_device* d, int code, int value) {
  bool take = (d->contacts_down == 0 && !(d->saw_x && d->saw_y)) ||
              (d->contacts_down > 0 && d->current_slot == d->first_slot);
  if (!take) return;
  if (code == ABS_MT_POSITION_X) {
    d->x = scale_position(value, ui_geo.width, d->min_x, d->max_x);
    d->saw_x = 1;
  } else {
    d->y = scale_position(value, ui_geo.height, d->min_y, d->max_y);
    d->saw_y = 1;
  }
}

void handle_abs(touch_device* d, struct input_event* ev) {
  switch (ev->code) {
    case ABS_MT_TRACKING_ID:
      d->saw_tracking_id = 1;
      d->first_slot = 0;
      d->current_slot = 0;
      if (ev->value != d->tracking_id) {
        d->tracking_id = ev->value;
        if (ev->value >= 0)
          d->contacts_down++;
        else
          d->contacts_down--;
      }
      break;
    case ABS_MT_SLOT:
      d->current_slot = ev->value;
      if (d->first_slot == -1) d->first_slot = ev->value;
      break;
    case ABS_MT_POSITION_X:
    case ABS_MT_POSITION_Y:
      take_position(d, ev->code, ev->value);
      break;
    default:
      break;
  }
}

void touch_start(touch_device* d) {
  d->start_x = d->x;
  d->start_y = d->y;
  d->touch_down = 1;
}

void handle_syn(touch_device* d, struct input_event* ev) {
  if (ev->code == SYN_MT_REPORT) {
    if (!d->touch_down && d->saw_x && d->saw_y) touch_start(d);
    d->saw_mt_report = 1;
    return;
  }
  if (ev->code != SYN_REPORT) return;
  if (!d->touch_down && d->saw_tracking_id) touch_start(d);
  bool release = false;
  if (d->saw_mt_report) {
    release = !d->saw_x && !d->saw_y;
  } else if (d->saw_tracking_id && d->current_slot == d->first_slot &&
             d->tracking_id == -1) {
    d->first_slot = 0;
    release = true;
  }
  d->saw_x = d->saw_y = d->saw_mt_report = d->saw_tracking_id = 0;
  if (release) handle_release(d, ev);
}

}  // namespace

int parse_virtual_keys(const char* description, virtual_key* keys, int count) {
  std::string fields[6];
  int n_fields = 0, total = 0;
  const char* p = description;
  while (*p != '\0' && total < TOUCH_MAX_VKEYS * 6 && count < TOUCH_MAX_VKEYS) {
    size_t len = strcspn(p, ":");
    const char* field = p;
    p += len;
    if (*p == ':') p++;
    // An empty field (a blank line or a line ending in ':' of the board
    // file) is no field: it must not shift the groups after it.
    if (len == 0) continue;
    fields[n_fields++].assign(field, len);
    total++;
    if (n_fields < 6) continue;
    n_fields = 0;
    if (fields[0] != "0x01") continue;
    virtual_key& k = keys[count++];
    k.code = atoi(fields[1].c_str());
    k.cx = atoi(fields[2].c_str());
    k.cy = atoi(fields[3].c_str());
    k.w = atoi(fields[4].c_str());
    k.h = atoi(fields[5].c_str());
  }
  return count;
}

namespace {

int virtual_keys_build(const std::string& board, virtual_key* keys) {
  // The board's groups are read on their own: an incomplete group of the
  // board must not swallow the first fields of the generated keys.
  int count = parse_virtual_keys(board.c_str(), keys, 0);
  return parse_virtual_keys(generated_description().c_str(), keys, count);
}

}  // namespace

int virtual_keys_from_board_text(const char* text, size_t len,
                                 virtual_key* keys) {
  std::string board;
  if (text != nullptr && len > 0) {
    FILE* fp = fmemopen(const_cast<char*>(text), len, "r");
    if (fp == nullptr) return virtual_keys_build("", keys);
    board = board_key_lines(fp);
    fclose(fp);
  }
  return virtual_keys_build(board, keys);
}

void setup_virtual_keys(touch_device* dev) {
  std::string board;
  if (g_config.board_virtual_keys) board = board_description(dev->fd);
  dev->vkey_count = virtual_keys_build(board, dev->vkeys);
}

void handle_release(touch_device* dev, struct input_event* ev) {
  for (int i = 0; i < dev->vkey_count; i++) {
    if (!inside(dev->vkeys[i], dev->x, dev->y)) continue;
    ev->type = EV_KEY;
    ev->code = (unsigned short)dev->vkeys[i].code;
    ev->value = 2;
    dev->x = 0;
    dev->y = 0;
    break;
  }
  dev->touch_down = 0;
  ui_clear_key_queue();
}

void touch_handle_input(int fd, struct input_event* ev) {
  touch_device* d = find_or_add(fd);
  if (d == nullptr || !d->is_touch) return;
  if (ev->type == EV_ABS)
    handle_abs(d, ev);
  else if (ev->type == EV_SYN)
    handle_syn(d, ev);
}

const touch_device* touch_device_of(int fd) {
  for (const touch_device& d : devices)
    if (d.used && d.fd == fd) return &d;
  return nullptr;
}

void touch_reset(void) {
  memset(devices, 0, sizeof(devices));
}
