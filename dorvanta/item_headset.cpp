// Case 13, the headset test: finds the headset (through the engineering
// module's type query, else the jack node or the jack input device), loops
// the headset microphone to the headset and counts headset-key changes;
// enough of them pass the test by themselves. Pass is refused until a
// headset is found.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <linux/input.h>

#include "audio_items.h"
#include "common/button_wait.h"
#include "common/common_log.h"
#include "common/graphics.h"
#include "common/input_by_name.h"
#include "common/key_queue.h"
#include "common/text_ui.h"
#include "config_file.h"
#include "devices/device_seam.h"
#include "eng_channel.h"
#include "item_wait.h"
#include "platform/phone_root.h"
#include "platform/root_files.h"
#include "platform/wait_time.h"
#include "result_store.h"
#include "test_items.h"
#include "test_worker.h"

namespace {

// Finds the headset and counts its key events on a worker thread while test_headset_start waits in
// ui_handle_button. chnl_is_support picks the worker: headset_check_thread asks the engineering
// module, while headset_check_thread_default uses check_headset_by_node when the switch node
// exists and check_headset_by_event otherwise. The three variants share headset_worker, whose
// running flag ends their loops, and pass_disabled, which they clear once a headset is found. Each
// sends a loop-off command after its key loop ends.
const int kCaseHeadset = 13;
const int kReplySize = 64;
const int kRowFirst = 2;
const int kRowsCleared = 6;  // rows 2 to 7
// The row below the three lines of show_found, which fill rows 2 to 4, so key updates can clear it
// alone.
const int kStatusRow = 5;
// Also bounds how long a key wait can overlook a stop.
const long kKeyWaitMs = 500;
const long kNoHeadsetWaitMs = 200;

char g_type_cmd[] = "AT+HEADSETTYPE\r";
char g_send_at_desc[] = ENG_DESC_SEND_AT;
const char kLoopOn[] = "AT+AUDIONPILOOP=1,4,4\r";
const char kLoopOff[] = "AT+AUDIONPILOOP=0,4,4\r";

const char kInserted[] = "耳机已插入!";
const char kWithMic[] = "耳机带有麦克风";
const char kWithoutMic[] = "耳机不带麦克风";
const char kLooping[] = "麦克风与耳机回路测试中....";
const char kPlugIn[] = "请插入耳机!";
const char kReplug[] = "请重新插入耳机";
const char kKeyState[] = "耳机按键按下状态:";

// The headset worker; its running flag is the test's running byte.
test_worker headset_worker;

// reply must hold kReplySize bytes. It is zeroed first, so when nothing is written to it the
// caller parses an empty string as 0. The command goes through a local copy, cut at 63 characters,
// so constant strings are not handed to chnl_send directly.
int eng_send(const char* cmd, char* reply) {
  char command[64];
  snprintf(command, sizeof(command), "%s", cmd);
  memset(reply, 0, kReplySize);
  return chnl_send(CHNL_AT, command, (int)strlen(command), reply, kReplySize);
}

void show_line(int row, int colour, const char* text) {
  ui_set_color(colour);
  ui_show_text(row, 0, text);
}

void show_key_state(int pressed) {
  char line[128];
  snprintf(line, sizeof(line), "%s%s", kKeyState, pressed ? "按下" : "释放");
  ui_clear_rows(kStatusRow, 1);
  show_line(kStatusRow, UI_COLOR_WHITE, line);
}

// The screen of a jack state: 1 with microphone, 2 without, 0 none.
void show_found(bool mic, bool mic_red) {
  pass_disabled.store(0);
  ui_show_button("成功", nullptr, "失败");
  show_line(kRowFirst, UI_COLOR_WHITE, kInserted);
  show_line(kRowFirst + 1, mic_red ? UI_COLOR_RED : UI_COLOR_WHITE,
            mic ? kWithMic : kWithoutMic);
  show_line(kRowFirst + 2, UI_COLOR_WHITE, kLooping);
}

void show_plug_in(void) {
  pass_disabled.store(1);
  ui_show_button(nullptr, nullptr, "失败");
  show_line(kRowFirst, UI_COLOR_RED, kPlugIn);
}

void clear_rows(void) {
  ui_clear_rows(kRowFirst, kRowsCleared);
  ui_set_color(UI_COLOR_WHITE);
}

// One event of `fd` within `ms` (scaled): 1, 0 for none, -1 when the
// device failed or hung up.
int read_event(int fd, long ms, struct input_event* ev) {
  struct pollfd p = {fd, POLLIN, 0};
  int ready = phone_dev_poll(&p, 1, (int)phone_wait_ms(ms));
  // An interrupted poll is reported as no event, so the caller simply tries again.
  if (ready <= 0) return ready < 0 && errno != EINTR ? -1 : 0;
  // Ready without POLLIN means a hangup or an error, which would make every later poll return at
  // once.
  if ((p.revents & POLLIN) == 0) return -1;
  ssize_t n = phone_dev_read(fd, ev, sizeof(*ev));
  if (n == (ssize_t)sizeof(*ev)) return 1;
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  return -1;
}

// The decimal jack state at the start of the open node, or -1.
int read_jack_state(int fd) {
  char buf[16];
  // Offset 0 rereads the node from its start on each call, so one descriptor serves the whole
  // test. An empty read gives -1 here, not state 0.
  ssize_t n = pread(fd, buf, sizeof(buf) - 1, 0);
  if (n <= 0) return -1;
  buf[n] = '\0';
  return atoi(buf);
}

// Used by the event variant; the node variant accepts only KEY_CODE_MEDIA and 107, not 114 and
// 115.
int headset_key(int code) {
  return code == KEY_CODE_MEDIA || code == 107 || code == 114 || code == 115;
}

}  // namespace

void* headset_check_thread(void*) {
  if (!test_worker_await_ui(&headset_worker)) return nullptr;
  char reply[kReplySize];
  int type = 0;
  while (headset_worker.running.load()) {
    if (eng_send(g_type_cmd, reply) == -1) {
      test_worker_post(&headset_worker, BUTTON_FAIL);
      return nullptr;
    }
    type = atoi(reply);  // an empty reply is no headset
    // 1 is a headset with microphone, 2 one without. 0 prompts and asks again after 10 ms; other
    // values are logged and asked again.
    if (type == 1 || type == 2) break;
    if (type == 0) {
      clear_rows();
      show_line(kRowFirst, UI_COLOR_RED, kPlugIn);
      pass_disabled.store(1);
      gr_flip();
    } else {
      LOGE("%s: unknow type:%d\n", __func__, type);
    }
    item_wait_ms(10);
  }
  if (!headset_worker.running.load()) {
    // Sent even though this worker has not switched the loop on yet, so a stop during the search
    // also ends with the loop off.
    eng_send(kLoopOff, reply);
    return nullptr;
  }
  ui_clear_rows(kRowFirst, 1);
  show_line(kRowFirst, UI_COLOR_GREEN, kInserted);
  show_line(kRowFirst + 1, UI_COLOR_GREEN, type == 1 ? kWithMic : kWithoutMic);
  show_line(kRowFirst + 2, UI_COLOR_WHITE, kLooping);
  gr_flip();
  chnl_callback(g_send_at_desc);
  eng_send(kLoopOn, reply);
  item_wait_ms(10);
  pass_disabled.store(0);
  ui_show_button("成功", nullptr, "失败");
  gr_flip();
  int count = 0;
  while (headset_worker.running.load()) {
    char line[128];
    snprintf(line, sizeof(line), "%s%d", "耳机按键按下次数:", count);
    ui_clear_rows(kStatusRow, 1);
    show_line(kStatusRow, UI_COLOR_WHITE, line);
    gr_flip();
    // Tested after drawing, so the operator sees the count reach 2 before the pass is posted.
    if (count > 1) {
      show_line(kStatusRow + 1, UI_COLOR_GREEN, "成功");
      gr_flip();
      test_worker_post(&headset_worker, BUTTON_PASS);
      break;
    }
    // A wait that returns 0 leaves the count alone and leads back to the running test.
    if (wait_headset_key()) count++;
  }
  eng_send(kLoopOff, reply);
  return nullptr;
}

void check_headset_by_node(void) {
  int state_fd = phone_open_regular(HEADSET_STATE_NODE, O_RDONLY, 0);
  int key_fd = get_sensor_name(HEADSET_KEY_DEVICE);
  if (state_fd < 0 || key_fd < 0) {
    LOGE("%s: open %s failed\n", __func__,
         state_fd < 0 ? HEADSET_STATE_NODE : HEADSET_KEY_DEVICE);
    // Either device may be the one that opened, so each is closed only if its descriptor is valid.
    if (state_fd >= 0) close(state_fd);
    if (key_fd >= 0) phone_dev_close(key_fd);
    test_worker_post(&headset_worker, BUTTON_FAIL);
    return;
  }
  // -1 matches no real jack state or key value, so the first reading of either counts as a change.
  int last = -1;
  int key_value = -1;
  int changes = 0;
  bool failed = false;
  while (changes <= 2 && headset_worker.running.load()) {
    int state = read_jack_state(state_fd);
    // Screen and audio loop are touched only when the state changes; otherwise the loop commands
    // would be sent again on every pass.
    if (state != last) {
      last = state;
      clear_rows();
      if (state == 2 || state == 1) {
        show_found(state == 1, false);
        show_key_state(0);
        gr_flip();
        // State 2, without microphone, loops in mode 4 and state 1 in mode 2; the closing command
        // after the loop repeats this choice from last.
        if (state == 2) {
          at_cmd_audio_loop(1, 4, 8, 2, 3, 0);
          at_cmd_change_outindevice(4, 1);
        } else {
          at_cmd_audio_loop(1, 2, 8, 2, 3, 0);
          at_cmd_change_outindevice(4, 4);
        }
      } else if (state == 0) {
        show_plug_in();
        gr_flip();
        at_cmd_audio_loop(0, 0, 0, 0, 0, 0);
      }
    }
    // Without a headset, or after a failed read, keys are not read and the node is polled again
    // after 200 ms.
    if (state <= 0) {
      item_wait_ms(kNoHeadsetWaitMs);
      continue;
    }
    struct input_event ev;
    int got = read_event(key_fd, kKeyWaitMs, &ev);
    if (got < 0) {
      LOGE("%s: headset key device failed\n", __func__);
      failed = true;
      break;
    }
    // Only a value different from the last one counts. Press, release, press gives 1, 0, 1, which
    // is three changes and ends the loop with a pass.
    if (got == 1 && ev.type == EV_KEY &&
        (ev.code == KEY_CODE_MEDIA || ev.code == 107) &&
        ev.value != key_value) {
      key_value = ev.value;
      show_key_state(ev.value == 1);
      gr_flip();
      changes++;
    }
  }
  at_cmd_audio_loop(0, last == 2 ? 4 : 2, 8, 2, 3, 0);
  close(state_fd);
  phone_dev_close(key_fd);
  // At most one verdict is posted: the failure break happens while changes is still 2 or less. A
  // stop posts neither.
  if (failed) test_worker_post(&headset_worker, BUTTON_FAIL);
  if (changes > 2) test_worker_post(&headset_worker, BUTTON_PASS);
}

namespace {

// The input device of a configured role, or -1 (an empty name matches
// nothing).
int open_role(int role) {
  const char* name = g_config.sensor_name_table[role];
  if (name[0] == '\0') return -1;
  return get_sensor_name(name);
}

void show_device_missing(const char* what) {
  clear_rows();
  show_line(kRowFirst, UI_COLOR_RED, what);
  gr_flip();
  item_wait_ms(1000);
}

// The screen and loop of a completed switch report.
void switch_report(int jack, int mic) {
  clear_rows();
  if (jack == 1) {
    show_found(mic == 1, mic != 1);
    if (mic == 1) show_key_state(0);
    gr_flip();
    at_cmd_audio_loop(1, 1, 8, 2, 3, 0);
    at_cmd_change_outindevice(4, mic == 1 ? 4 : 1);
  } else if (jack == 0) {
    show_plug_in();
    gr_flip();
  } else {
    show_line(kRowFirst, UI_COLOR_RED, kReplug);
    gr_flip();
  }
}

}  // namespace

void check_headset_by_event(void) {
  int key_fd = open_role(SENSOR_ROLE_HDK);
  int jack_fd = open_role(SENSOR_ROLE_HDE);
  if (key_fd < 0 || jack_fd < 0) test_worker_post(&headset_worker, BUTTON_FAIL);
  // A missing key device does not return: the jack alone is still followed. Only a missing jack
  // device ends the function here.
  if (key_fd < 0) show_device_missing(HEADSET_KEY_DEVICE);
  if (jack_fd < 0) {
    show_device_missing("zelqphone-Jack");
    if (key_fd >= 0) phone_dev_close(key_fd);
    return;
  }
  if (!test_worker_await_ui(&headset_worker)) {
    if (key_fd >= 0) phone_dev_close(key_fd);
    phone_dev_close(jack_fd);
    return;
  }
  clear_rows();
  show_line(kRowFirst, UI_COLOR_RED, kReplug);
  gr_flip();
  int jack = -1, mic = -1, key = -1;
  bool switch_seen = false, key_seen = false, failed = false;
  int changes = 0;
  while (changes <= 2 && headset_worker.running.load()) {
    // The jack comes first so that a missing key device can be left out by passing a count of 1.
    struct pollfd p[2] = {{jack_fd, POLLIN, 0}, {key_fd, POLLIN, 0}};
    int n =
        phone_dev_poll(p, key_fd >= 0 ? 2 : 1, (int)phone_wait_ms(kKeyWaitMs));
    if (n <= 0) continue;
    // The jack is served first when both are readable; the key event stays queued for the next
    // poll. Neither readable gives -1, which is handled as a device failure.
    int fd = (p[0].revents & POLLIN)                    ? jack_fd
             : (key_fd >= 0 && (p[1].revents & POLLIN)) ? key_fd
                                                        : -1;
    struct input_event ev;
    if (fd < 0 || read_event(fd, 0, &ev) < 0) {
      LOGE("%s: headset device failed\n", __func__);
      failed = true;
      break;
    }
    if (ev.type == EV_KEY) {
      if (headset_key(ev.code)) {
        key = ev.value;
        key_seen = true;
      }
    } else if (ev.type == EV_SW && (ev.code == 2 || ev.code == 4)) {
      // Values are only collected here. Jack and microphone can change in one report, and acting
      // on the first alone would show the wrong headset type.
      if (ev.code == 2) jack = ev.value;
      if (ev.code == 4) mic = ev.value;
      switch_seen = true;
    } else {
      // Any other event, normally the EV_SYN that ends a report, acts on what was collected.
      if (switch_seen) {
        switch_report(jack, mic);
        jack = mic = -1;
        switch_seen = false;
      }
      if (key_seen) {
        // Values other than press and release, such as autorepeat's 2, are not counted, so holding
        // a key down cannot pass the test.
        if (key == 0 || key == 1) {
          show_key_state(key == 1);
          gr_flip();
          changes++;
        }
        key = -1;
        key_seen = false;
      }
    }
  }
  at_cmd_audio_loop(0, 1, 8, 2, 3, 0);
  if (key_fd >= 0) phone_dev_close(key_fd);
  phone_dev_close(jack_fd);
  if (failed) test_worker_post(&headset_worker, BUTTON_FAIL);
  if (changes > 2) test_worker_post(&headset_worker, BUTTON_PASS);
}

void* headset_check_thread_default(void*) {
  // Nothing is drawn before the operator's button wait has drawn its screen.
  if (!test_worker_await_ui(&headset_worker)) return nullptr;
  // Presence alone decides: a node that exists but cannot be opened fails in check_headset_by_node
  // instead of falling back to the input devices.
  char node[PATH_MAX];
  if (phone_path_r(HEADSET_STATE_NODE, node, sizeof(node)) == 0 &&
      access(node, F_OK) == 0)
    check_headset_by_node();
  else
    check_headset_by_event();
  return nullptr;
}

int test_headset_start(void) {
  ui_fill_locked();
  ui_show_title("- 耳机");
  gr_flip();
  // Pass is refused before the worker can find the headset and allow it.
  pass_disabled.store(1);
  headset_worker.started = 0;
  test_worker_start(&headset_worker,
                    chnl_is_support(g_type_cmd) ? headset_check_thread
                                                : headset_check_thread_default,
                    nullptr);
  item_wait_ms(200);
  int ret = ui_handle_button("成功", nullptr, "失败");
  // Stopped before the result is saved and pass_disabled is reset, so the worker cannot change the
  // flag afterwards.
  test_worker_stop(&headset_worker);
  save_result(kCaseHeadset, (uint8_t)ret);
  // The flag is shared with other tests, and this one may have ended while Pass was still refused.
  pass_disabled.store(0);
  item_wait_ms(500);
  return ret;
}
