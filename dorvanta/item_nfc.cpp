// Case 27, the NFC test: checks the controller through its kernel driver
// (bootloader answer, NCI reset and init), then brings it up through the
// "nfc_nci" module, starts polling and passes when a tag is held to the
// antenna within 30 s.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <hardware/hardware.h>
#include <hardware/nfc.h>

#include "common/button_wait.h"
#include "common/common_log.h"
#include "common/graphics.h"
#include "common/key_queue.h"
#include "common/text_ui.h"
#include "devices/device_seam.h"
#include "item_nfc.h"
#include "item_verdict.h"
#include "item_wait.h"
#include "platform/wait_time.h"
#include "result_store.h"
#include "test_items.h"
#include "test_worker.h"

namespace {

const int kCaseNfc = 27;
const char kDriver[] = "/dev/sec-nfc";
const unsigned long kSetMode = 0x40045301UL;
const unsigned long kPulseA = 0x40045302UL;
const unsigned long kPulseB = 0x40045303UL;
const long kModeBootloader = 2, kModeNci = 1;

const uint8_t kBootInfoCmd[] = {0x00, 0x01, 0x00, 0x00};
// Only these five bytes of the 18-byte bootloader answer are compared; the other 13 may hold
// anything.
const uint8_t kBootInfoRsp[] = {0x81, 0x00, 0x0e, 0x00, 0x81};
const int kBootInfoRspLen = 18;
const uint8_t kCoreResetCmd[] = {0x20, 0x00, 0x01, 0x01};
// An NCI answer starts with a three-byte header whose third byte counts the payload: 0x03 here
// makes 3 + 3 = 6 bytes, and 0x14 in kCoreInitRsp makes 3 + 20 = 23. The fourth byte is the status
// and must be 0.
const uint8_t kCoreResetRsp[] = {0x40, 0x00, 0x03, 0x00};
const int kCoreResetRspLen = 6;
const uint8_t kCoreInitCmd[] = {0x20, 0x01, 0x00};
const uint8_t kCoreInitRsp[] = {0x40, 0x01, 0x14, 0x00};
const int kCoreInitRspLen = 23;
const uint8_t kDiscoverMapCmd[] = {0x21, 0x00, 0x07, 0x02, 0x04,
                                   0x03, 0x02, 0x05, 0x03, 0x03};
const uint8_t kDiscoverMapRsp[] = {0x41, 0x00, 0x01, 0x00};
// The length byte 0x1b is 27, the count 0x0d plus 13 pairs of two bytes; with the header that
// gives the 30 bytes asserted below. A pair added here must change both bytes.
const uint8_t kDiscoverCmd[] = {0x21, 0x03, 0x1b, 0x0d, 0x00, 0x01, 0x01, 0x01,
                                0x02, 0x01, 0x03, 0x01, 0x05, 0x01, 0x80, 0x01,
                                0x81, 0x01, 0x82, 0x01, 0x83, 0x01, 0x85, 0x01,
                                0x06, 0x01, 0x74, 0x01, 0x70, 0x01};
const uint8_t kDiscoverRsp[] = {0x41, 0x03, 0x01, 0x00};
static_assert(sizeof kDiscoverCmd == 30, "13 technology and mode pairs");

// "Nothing yet": the event and status marked before each wait.
const int kNoEvent = 6, kNoStatus = 1;
const int kPacketMax = 256;
const int kTagMax = 64;

// Waits: step length in ms and the most steps.
const unsigned kOpenStepMs = 100, kOpenSteps = 150;
// 500 steps of 10 ms give a command 5 s to be answered; the discovery command gets 100 steps, 1 s.
const unsigned kAnswerStepMs = 10, kAnswerSteps = 500, kPollAnswerSteps = 100;
const unsigned kTagStepMs = 100, kTagSteps = 300;

// What the module's callbacks store, read by the worker.
struct nfc_hal_context {
  pthread_mutex_t mutex;
  int event, status;           // guarded by mutex
  uint8_t packet[kPacketMax];  // guarded by mutex
  int packet_len;              // guarded by mutex
  unsigned long packets;       // guarded by mutex; packets received
};

// State of one test run. The module's callbacks write `hal` and the worker reads it under the
// mutex; `tag` and `code` need no lock because the test's thread reads them only after
// test_worker_stop().
struct nfc_state {
  test_worker worker;
  nfc_hal_context hal;
  char tag[kTagMax];  // the worker's, read after the join
  int code;           // -1 fail; 0 unknown tag; 1, 2, 4 tag type
  int row;
};

nfc_state g_nfc = {
    {}, {PTHREAD_MUTEX_INITIALIZER, kNoEvent, kNoStatus, {}, 0, 0}, "", -1, 2};

// Must run before test_worker_start(). The old packet bytes can stay, since a length and a count
// of 0 hide them.
void nfc_reset(void) {
  g_nfc.worker.started = 0;
  g_nfc.worker.running.store(0);
  pthread_mutex_lock(&g_nfc.hal.mutex);
  g_nfc.hal.event = kNoEvent;
  g_nfc.hal.status = kNoStatus;
  g_nfc.hal.packet_len = 0;
  g_nfc.hal.packets = 0;
  pthread_mutex_unlock(&g_nfc.hal.mutex);
  g_nfc.tag[0] = '\0';
  g_nfc.code = -1;
  g_nfc.row = 2;
}

// Passes `value` itself in the pointer argument, not an address. Results above 0 count as success,
// so callers test for < 0.
int driver_ioctl(int fd, unsigned long request, long value) {
  int rc = phone_dev_ioctl(fd, request, (void*)value);
  if (rc < 0) LOGE_FAIL("ioctl 0x%lx(%ld) failed", request, value);
  return rc;
}

int driver_write(int fd, const uint8_t* cmd, size_t len) {
  ssize_t n = phone_dev_write(fd, cmd, len);
  if (n == (ssize_t)len) return 0;
  LOGE_FAIL("write of %zu bytes gave %zd", len, n);
  return -1;
}

// Reads the `len`-byte answer and checks its first `check_len` bytes.
int driver_read(int fd, uint8_t* answer, int len, const uint8_t* expect,
                size_t check_len) {
  ssize_t n = phone_dev_read(fd, answer, (size_t)len);
  // A short answer fails before the compare, so the bytes compared and logged below have really
  // been read; the shortest answer asked for is 6 bytes.
  if (n != len) {
    LOGE_FAIL("read of %d bytes gave %zd", len, n);
    return -1;
  }
  if (memcmp(answer, expect, check_len) != 0) {
    LOGE("%s: unexpected answer %02x %02x %02x %02x\n", __func__, answer[0],
         answer[1], answer[2], answer[3]);
    return -1;
  }
  return 0;
}

// Byte 19 carries two numbers, one per nibble, and bytes 20 and 21 one big-endian number: 0x12,
// 0x01, 0x05 print as 1.2.261. The argument needs at least 22 bytes; both callers pass a 23-byte
// CORE_INIT answer.
void log_firmware(const uint8_t* init_rsp) {
  LOGI("F/W version: %d.%d.%d\n", init_rsp[19] >> 4, init_rsp[19] & 0x0f,
       init_rsp[20] << 8 | init_rsp[21]);
}

// Runs the exchange strictly in order, resting 100 ms after a mode change and 10 ms between a
// command and the read of its answer. The first failure ends it with a negative result and leaves
// `fd` for check_nfc() to close.
int driver_stages(int fd) {
  uint8_t answer[kCoreInitRspLen];
  int rc = driver_ioctl(fd, kSetMode, kModeBootloader);
  if (rc < 0) return rc;
  OSI_delay(100);
  if (driver_write(fd, kBootInfoCmd, sizeof kBootInfoCmd) != 0) return -1;
  OSI_delay(10);
  if (driver_read(fd, answer, kBootInfoRspLen, kBootInfoRsp,
                  sizeof kBootInfoRsp) != 0)
    return -1;
  if ((rc = driver_ioctl(fd, kSetMode, kModeNci)) < 0) return rc;
  OSI_delay(100);
  if ((rc = driver_ioctl(fd, kPulseA, 0)) < 0) return rc;
  OSI_delay(1);
  if ((rc = driver_ioctl(fd, kPulseB, 0)) < 0) return rc;
  OSI_delay(1);
  if (driver_write(fd, kCoreResetCmd, sizeof kCoreResetCmd) != 0) return -1;
  OSI_delay(10);
  // Byte 4 may have any value, so byte 5 lies beyond the compared prefix and needs a check of its
  // own; the || reads it only after all six bytes have arrived.
  if (driver_read(fd, answer, kCoreResetRspLen, kCoreResetRsp,
                  sizeof kCoreResetRsp) != 0 ||
      answer[5] != 0x01) {
    LOGE("%s: bad CORE_RESET_RSP\n", __func__);
    return -1;
  }
  OSI_delay(10);
  if (driver_write(fd, kCoreInitCmd, sizeof kCoreInitCmd) != 0) return -1;
  OSI_delay(10);
  if (driver_read(fd, answer, kCoreInitRspLen, kCoreInitRsp,
                  sizeof kCoreInitRsp) != 0)
    return -1;
  log_firmware(answer);
  return 0;
}

// Marks "nothing yet" before a call whose event is awaited, so an event
// the module reports during the call itself is kept.
void mark_no_event(void) {
  pthread_mutex_lock(&g_nfc.hal.mutex);
  g_nfc.hal.event = kNoEvent;
  g_nfc.hal.status = kNoStatus;
  pthread_mutex_unlock(&g_nfc.hal.mutex);
}

// Callers take this count before a request goes out, so that an answer arriving while the request
// is still being sent counts as new.
unsigned long packets_so_far(void) {
  pthread_mutex_lock(&g_nfc.hal.mutex);
  unsigned long n = g_nfc.hal.packets;
  pthread_mutex_unlock(&g_nfc.hal.mutex);
  return n;
}

// What the worker waits for.
struct hal_wait {
  int want_event;       // the event awaited, or -1
  unsigned long after;  // a packet received after this many counts
  int packet_len;       // with this length (0: any)
};

// The last event or packet as the wait saw it.
struct hal_seen {
  int event_came, packet_came;
  int status;
  uint8_t packet[kPacketMax];
  int packet_len;
  unsigned long packets;
};

// Waits `steps` steps of `step_ms` for what `w` names. 1 when it came, 0 on
// time-out or when the test was stopped.
int hal_wait_for(const hal_wait& w, unsigned step_ms, unsigned steps,
                 hal_seen* seen) {
  // Checks steps + 1 times with `steps` sleeps between, so something arriving during the last
  // sleep is still seen: 300 steps of 100 ms mean 301 checks over 30 s. A stop of the test is
  // noticed within one step.
  for (unsigned i = 0; i <= steps && g_nfc.worker.running.load(); i++) {
    pthread_mutex_lock(&g_nfc.hal.mutex);
    // Event, status, packet and count are copied under one lock, so *seen is a consistent
    // snapshot. The data callback keeps packet_len at 256 or less, which bounds the memcpy below.
    seen->event_came = w.want_event >= 0 && g_nfc.hal.event == w.want_event;
    seen->status = g_nfc.hal.status;
    seen->packet_came =
        g_nfc.hal.packets > w.after &&
        (w.packet_len == 0 || g_nfc.hal.packet_len == w.packet_len);
    seen->packet_len = g_nfc.hal.packet_len;
    seen->packets = g_nfc.hal.packets;
    memcpy(seen->packet, g_nfc.hal.packet, (size_t)g_nfc.hal.packet_len);
    pthread_mutex_unlock(&g_nfc.hal.mutex);
    if (seen->event_came || seen->packet_came) return 1;
    if (i < steps) OSI_delay(step_ms);
  }
  return 0;
}

// Writes `cmd` and waits for its answer; 1 when the answer begins with
// `expect`. *seen_at gets the answer's packet count.
int hal_command(const nfc_nci_device_t* nci, const uint8_t* cmd, size_t len,
                const uint8_t* expect, size_t expect_len, int answer_len,
                unsigned steps, hal_seen* seen) {
  // The count is read before the write: with 3 packets so far, the one that raises it to 4 ends
  // the wait if its length fits. The -1 means that no event can end it.
  hal_wait w = {-1, packets_so_far(), answer_len};
  if (nci->write(nci, (uint16_t)len, cmd) != (int)len) {
    LOGE("%s: write of %02x %02x failed\n", __func__, cmd[0], cmd[1]);
    return 0;
  }
  if (!hal_wait_for(w, kAnswerStepMs, steps, seen)) {
    LOGE("%s: no answer to %02x %02x\n", __func__, cmd[0], cmd[1]);
    return 0;
  }
  // An answer_len of 0 lets a packet of any length end the wait, so the length is checked first;
  // otherwise a shorter packet would be compared together with leftovers of an older one.
  return seen->packet_len >= (int)expect_len &&
         memcmp(seen->packet, expect, expect_len) == 0;
}

// Steps 2 to 6 on the open device; the tag packet in *seen when one came.
int hal_session(const nfc_nci_device_t* nci, hal_seen* seen) {
  // The open may be answered by the event or by a six-byte packet. Both marks are set before
  // open() so that neither is missed.
  mark_no_event();
  hal_wait open_wait = {NFC_EVENT_OPEN_DONE, packets_so_far(),
                        kCoreResetRspLen};
  // A failed open gives -1, which tells check_nfc_hal() not to call nci->close(); failures after
  // this point give 0, and close() is called.
  if (nci->open(nci, hal_context_callback, hal_context_data_callback) != 0) {
    LOGE("%s: HAL open failed\n", __func__);
    return -1;
  }
  if (!hal_wait_for(open_wait, kOpenStepMs, kOpenSteps, seen)) {
    LOGE("%s: the controller did not come up\n", __func__);
    return 0;
  }
  // Without the event, the packet that ended the wait is taken as the answer to CORE_RESET and the
  // command is not sent again. The wait's condition made it six bytes long, so byte 5 may be read.
  int reset_done = 0;
  if (seen->event_came) {
    if (seen->status != NFC_STATUS_OK) {
      LOGE("%s: open failed with status %d\n", __func__, seen->status);
      return 0;
    }
  } else {
    if (memcmp(seen->packet, kCoreResetRsp, sizeof kCoreResetRsp) != 0 ||
        seen->packet[5] != 0x01) {
      LOGE("%s: bad reset answer\n", __func__);
      return 0;
    }
    reset_done = 1;
  }
  if (!reset_done && (!hal_command(nci, kCoreResetCmd, sizeof kCoreResetCmd,
                                   kCoreResetRsp, sizeof kCoreResetRsp,
                                   kCoreResetRspLen, kAnswerSteps, seen) ||
                      seen->packet[5] != 0x01)) {
    LOGE("%s: CORE_RESET failed\n", __func__);
    return 0;
  }
  if (!hal_command(nci, kCoreInitCmd, sizeof kCoreInitCmd, kCoreInitRsp,
                   sizeof kCoreInitRsp, kCoreInitRspLen, kAnswerSteps, seen)) {
    LOGE("%s: CORE_INIT failed\n", __func__);
    return 0;
  }
  log_firmware(seen->packet);
  // The wait below overwrites seen->packet, so the module gets a copy of its own.
  uint8_t init_rsp[kCoreInitRspLen];
  memcpy(init_rsp, seen->packet, sizeof init_rsp);
  mark_no_event();
  // No packet count exceeds ~0UL, so packets that come meanwhile cannot end this wait; only the
  // event can.
  hal_wait post_init = {NFC_EVENT_POST_INIT_DONE, ~0UL, 0};
  nci->core_initialized(nci, init_rsp);
  if (!hal_wait_for(post_init, kOpenStepMs, kOpenSteps, seen) ||
      seen->status != NFC_STATUS_OK) {
    LOGE("%s: no post-init event\n", __func__);
    return 0;
  }
  if (!hal_command(nci, kDiscoverMapCmd, sizeof kDiscoverMapCmd,
                   kDiscoverMapRsp, sizeof kDiscoverMapRsp, 0, kAnswerSteps,
                   seen)) {
    LOGE("%s: RF_DISCOVER_MAP failed\n", __func__);
    return 0;
  }
  if (!hal_command(nci, kDiscoverCmd, sizeof kDiscoverCmd, kDiscoverRsp,
                   sizeof kDiscoverRsp, 0, kPollAnswerSteps, seen)) {
    LOGE("failed to set nfc to poll.\n");
    return 0;
  }
  // Polling: the first packet after the discovery answer.
  hal_wait tag_wait = {-1, seen->packets, 0};
  if (hal_wait_for(tag_wait, kTagStepMs, kTagSteps, seen)) return 1;
  // A running flag that is still set tells a time-out from a stop; after a stop the text is left
  // to check_nfc_hal().
  if (g_nfc.worker.running.load())
    snprintf(g_nfc.tag, sizeof g_nfc.tag, "%s", "timeout");
  return 0;
}

// The worker. `code` stays -1 unless a packet came while polling, and then even an unknown tag (0)
// passes. `seen` is read only when hal_session() returned 1 and so has filled it.
void* check_nfc_hal(void*) {
  int code = -1;
  const hw_module_t* module = nullptr;
  hw_device_t* device = nullptr;
  if (hw_get_module(NFC_NCI_HARDWARE_MODULE_ID, &module) != 0 ||
      module->methods->open(module, NFC_NCI_CONTROLLER, &device) != 0) {
    LOGE("%s: the NFC module does not open\n", __func__);
  } else {
    const nfc_nci_device_t* nci = (const nfc_nci_device_t*)device;
    hal_seen seen;
    int rc = hal_session(nci, &seen);
    if (rc == 1)
      code =
          nfc_tag_of(seen.packet, seen.packet_len, g_nfc.tag, sizeof g_nfc.tag);
    // `nci` is the same object as `device` under another type, so it is closed before
    // device->close() ends its use.
    if (rc >= 0) nci->close(nci);
    device->close(device);
  }
  // The operator's fail button cleared the running flag.
  if (code == -1 && !g_nfc.worker.running.load())
    snprintf(g_nfc.tag, sizeof g_nfc.tag, "%s", "manual exist");
  g_nfc.code = code;
  test_worker_post(&g_nfc.worker, code == -1 ? 2 : 1);
  return nullptr;
}

}  // namespace

int nfc_tag_of(const uint8_t* packet, int len, char* text, size_t text_len) {
  // A missing or short packet gives -1 for both bytes, which no row of the table holds, so it
  // falls through to the unknown tag.
  int i = packet != nullptr && len >= 6 ? packet[4] : -1;
  int p = packet != nullptr && len >= 6 ? packet[5] : -1;
  struct tag_kind {
    int interface, protocol, code;
    const char* text;
  };
  const tag_kind kinds[] = {
      {2, 4, 4, "Type 4 Tag."},
      {1, 1, 1, "Type 1 Tag."},
      {1, 2, 2, "Type 2 Tag."},
  };
  for (const tag_kind& k : kinds) {
    if (k.interface == i && k.protocol == p) {
      snprintf(text, text_len, "%s", k.text);
      return k.code;
    }
  }
  snprintf(text, text_len, "%s", "Unknow tag");
  return 0;
}

void OSI_delay(unsigned ms) {
  long us = phone_wait_us((long)ms * 1000);
  struct timespec left = {us / 1000000, (us % 1000000) * 1000};
  // nanosleep() writes the unslept rest back into `left`, so an interrupted sleep goes on for the
  // remainder; any other error ends it.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// Keeps only the newest event. It and its status change under one lock, so hal_wait_for() never
// pairs an event with another one's status.
void hal_context_callback(uint8_t event, uint8_t status) {
  LOGD("%s: event %d status %d\n", __func__, event, status);
  pthread_mutex_lock(&g_nfc.hal.mutex);
  g_nfc.hal.event = event;
  g_nfc.hal.status = status;
  pthread_mutex_unlock(&g_nfc.hal.mutex);
}

// Of a 300-byte packet the first 256 bytes are kept and packet_len is 256. The count rises even
// for null `data`, which then stands as a packet of length 0.
void hal_context_data_callback(uint16_t len, uint8_t* data) {
  size_t kept = len < kPacketMax ? len : kPacketMax;
  pthread_mutex_lock(&g_nfc.hal.mutex);
  if (data != nullptr) memcpy(g_nfc.hal.packet, data, kept);
  g_nfc.hal.packet_len = data != nullptr ? (int)kept : 0;
  g_nfc.hal.packets++;
  pthread_mutex_unlock(&g_nfc.hal.mutex);
}

int check_nfc(void) {
  int fd = phone_dev_open(kDriver, O_RDWR | O_NOCTTY);
  if (fd < 0) {
    LOGE_FAIL("open %s failed", kDriver);
    return fd;
  }
  int rc = driver_stages(fd);
  phone_dev_close(fd);
  return rc;
}

// The verdict starts as 2, so a failed driver check skips the module stage and still reaches
// save_result().
int test_nfc_start(void) {
  nfc_reset();
  ui_fill_locked();
  ui_show_title("- NFC测试");
  gr_flip();
  ui_set_color(UI_COLOR_WHITE);
  int row = ui_show_text(g_nfc.row, 0, "正在检测驱动...");
  gr_flip();
  int verdict = 2;
  if (check_nfc() != 0) {
    ui_set_color(UI_COLOR_RED);
    ui_show_text(row, 0, "失败");
    gr_flip();
  } else {
    ui_set_color(UI_COLOR_GREEN);
    row = ui_show_text(row, 0, "成功") + 1;
    ui_set_color(UI_COLOR_WHITE);
    row = ui_show_text(row, 0, "请在30秒内将标签贴近手机NFC天线");
    row = ui_show_text(row, 0, "正在扫描标签...");
    gr_flip();
    test_worker_start(&g_nfc.worker, check_nfc_hal, nullptr);
    // The button's result is not used: the verdict comes from `code`, read only once the worker
    // has been stopped. A tag found just as fail is pressed therefore still passes.
    ui_handle_button(nullptr, nullptr, "失败");
    test_worker_stop(&g_nfc.worker);
    ui_clear_key_queue();
    verdict = g_nfc.code == -1 ? 2 : 1;
    ui_set_color(UI_COLOR_WHITE);
    row = ui_show_text(row, 0, g_nfc.tag);
    item_show_verdict(row, verdict == 1);
  }
  save_result(kCaseNfc, (uint8_t)verdict);
  item_wait_ms(1000);
  return verdict;
}
