// Case 46, the voice wake-up test: loads the wake-up DSP's model, powers the
// microphone bias, plays the wake-up phrase through the audio-control pipe
// and passes when the DSP reports a wake-up within 31 s (or the operator
// passes it).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include <tinyalsa/asoundlib.h>

#include "common/audio_test_cmd.h"
#include "common/button_wait.h"
#include "common/common_log.h"
#include "common/graphics.h"
#include "common/key_queue.h"
#include "common/text_ui.h"
#include "devices/device_seam.h"
#include "item_soundtrigger.h"
#include "item_verdict.h"
#include "item_wait.h"
#include "platform/phone_root.h"
#include "platform/wait_time.h"
#include "result_store.h"
#include "test_items.h"
#include "test_worker.h"

namespace {

// Three threads work together here: the main thread waits for a button, callback_thread_loop reads
// event bytes from the DSP, and tik_tok measures the time limit. The operator, a wake-up or the
// timeout can end the button wait. They share g_st, where timer.running is the test's run flag and
// reader_stop ends the reader. The device must be open and the model loaded before recognition is
// offered, and recognise() stops both threads before the device is closed.
const int kCaseSoundTrigger = 46;
const char kDevice[] = "/dev/rt5512";
const char kModel[] = "/system/etc/dorvanta/SMicTD1.dat";
const char kPhrase[] = "/system/etc/dorvanta/sleep.pcm";
const char kMicBias[] = "micbias2 power";
const unsigned long kStopRecognition = 2;
const long kTimeoutMs = 31000;
const long kTickMs = 100;
const int kReaderPollMs = 100;
const useconds_t kArmPollUs = 1000;
const int kFirstRow = 2;

// An fd of -1 and null pointers mean not open. The flags that one thread sets and another reads
// are atomic.
struct soundtrigger_state {
  int fd;
  struct mixer* mixer;
  struct mixer_ctl* ctl;
  int row;            // the status row
  test_worker timer;  // tik_tok; its running flag is the test's run flag
  pthread_t reader;
  // pthread_t has no value for "no thread", so this tells stop_reader whether there is one to
  // join.
  int reader_started;
  std::atomic<int> reader_stop;
  int model_loaded;
};

soundtrigger_state g_st = {-1, nullptr, nullptr, kFirstRow, {}, {}, 0, {0}, 0};

// Only overwrites the fields, closing and joining nothing, so the previous run must have cleaned
// up first. The fields are set one by one because a struct with atomic members cannot be assigned
// whole.
void soundtrigger_reset(void) {
  g_st.fd = -1;
  g_st.mixer = nullptr;
  g_st.ctl = nullptr;
  g_st.row = kFirstRow;
  g_st.timer.started = 0;
  g_st.timer.running.store(0);
  g_st.reader_started = 0;
  g_st.reader_stop.store(0);
  g_st.model_loaded = 0;
}

// Replaces the status row's text.
void show_status(int colour, const char* text) {
  ui_clear_rows(g_st.row, 1);
  ui_set_color(colour);
  ui_show_text(g_st.row, 0, text);
  gr_flip();
}

// Writes one command byte ('0' idles the DSP, '1' starts recognition).
void write_command(char c) {
  if (phone_dev_write(g_st.fd, &c, 1) != 1) LOGE("write dsp  error!\n");
}

// Does nothing when the control was not found, so a missing mixer does not stop the test.
void set_mic_bias(int on) {
  if (g_st.ctl != nullptr && mixer_ctl_set_value(g_st.ctl, 0, on) != 0)
    LOGE("%s: set %s to %d failed\n", __func__, kMicBias, on);
}

int send_pipe_command(const char* text) {
  return SendAudioTestCmd((const unsigned char*)text, (int)strlen(text));
}

// Failures are only logged here; test_soundtrigger_start checks fd afterwards.
void init_device(void) {
  g_st.fd = phone_dev_open(kDevice, O_RDWR);
  if (g_st.fd < 0) LOGE("can't open dev!\n");
  g_st.mixer = mixer_open(0);
  if (g_st.mixer == nullptr) LOGE("can't open mixer!\n");
  if (g_st.mixer != nullptr)
    g_st.ctl = mixer_get_ctl_by_name(g_st.mixer, kMicBias);
  if (g_st.ctl == nullptr) LOGE("can't get mixer name!\n");
  write_command('0');
}

// Writes the model file whole to the device; 1 when every byte was taken.
int load_model(void) {
  int fd = open(phone_path(kModel), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    LOGE_FAIL("open %s failed", kModel);
    return 0;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size <= 0) {
    LOGE("%s: %s is empty or unreadable\n", __func__, kModel);
    close(fd);
    return 0;
  }
  size_t size = (size_t)st.st_size;
  unsigned char* buf = (unsigned char*)malloc(size);
  size_t got = 0;
  // A read may return less than asked, so it repeats until the whole size is in. End of file or an
  // error leaves got below size, and a failed malloc leaves it at 0; both are caught below.
  while (buf != nullptr && got < size) {
    ssize_t n = read(fd, buf + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += (size_t)n;
  }
  close(fd);
  int loaded = 0;
  if (buf == nullptr || got < size) {
    LOGE("%s: read %zu of %zu bytes\n", __func__, got, size);
  } else {
    // The model goes out in a single write, and a partial one counts as failure instead of being
    // continued.
    ssize_t n = phone_dev_write(g_st.fd, buf, size);
    loaded = n == (ssize_t)size;
    if (loaded)
      LOGI("load dsp firmware success!\n");
    else
      LOGE("%s: the DSP took %zd of %zu bytes\n", __func__, n, size);
  }
  free(buf);
  return loaded;
}

// A wake-up: passes the test once its run flag is set and the operator's
// button wait has begun; nothing when the test ended first.
void post_wake_up(void) {
  // The reader is started before the timer worker, so a quick wake-up can arrive before the run
  // flag is set. Once the test has ended the flag stays 0, and reader_stop is what releases this
  // loop.
  while (!g_st.timer.running.load() && !g_st.reader_stop.load())
    usleep(kArmPollUs);
  test_worker_post(&g_st.timer, 1);
}

void* callback_thread_loop(void*) {
  // The poll timeout of 100 ms bounds how long an idle reader takes to notice reader_stop, and so
  // how long the join in stop_reader lasts. A wake-up does not end the loop; an unexpected byte or
  // a failed read does.
  while (!g_st.reader_stop.load()) {
    struct pollfd p = {g_st.fd, POLLIN, 0};
    int n = phone_dev_poll(&p, 1, kReaderPollMs);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      LOGE_FAIL("poll failed");
      break;
    }
    if (n == 0) continue;
    unsigned char event = 0;
    ssize_t got = phone_dev_read(g_st.fd, &event, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      LOGE("soundtrigger abort %d\n", (int)got);
      break;
    }
    if (event != 1) {
      LOGI("soundtrigger abort %d\n", event);
      break;
    }
    LOGI("soundtrigger:wake up happened\n");
    post_wake_up();
  }
  return nullptr;
}

void* tik_tok(void*) {
  struct timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  long limit = phone_wait_ms(kTimeoutMs);
  for (;;) {
    if (!g_st.timer.running.load()) return nullptr;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and corrects the seconds: from 10.9 s to 12.1 s this
    // gives 2000 - 800 = 1200 ms.
    long elapsed = (long)(now.tv_sec - start.tv_sec) * 1000 +
                   (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsed >= limit) break;
    item_wait_ms(kTickMs);
  }
  // No timeout is drawn or posted if the test stopped before the button wait began.
  if (!test_worker_await_ui(&g_st.timer)) return nullptr;
  ui_set_color(UI_COLOR_RED);
  // Moves the row below the message, so that the final verdict does not overwrite it.
  g_st.row = ui_show_text(g_st.row, 0, "语音识别超时!");
  gr_flip();
  item_wait_ms(1000);
  test_worker_post(&g_st.timer, 2);
  return nullptr;
}

// Stops the reader (it also ends by itself on the stopped DSP's last byte).
void stop_reader(void) {
  // The flag must be set before the join, or the join could wait on a reader that keeps polling.
  g_st.reader_stop.store(1);
  if (g_st.reader_started) pthread_join(g_st.reader, nullptr);
  g_st.reader_started = 0;
}

// Recognition from the operator's start to the stop; the verdict.
int recognise(void) {
  show_status(UI_COLOR_GREEN, "正在进行检测...");
  // Done before the threads start, so the timeout message goes under the status text and the timer
  // then has the row to itself.
  g_st.row++;
  char play[256];
  snprintf(play, sizeof play,
           "out_devices_test=%d;test_stream_route=0x1;samplerate=48000;"
           "channels=2;filepath=%s;",
           1, kPhrase);
  if (send_pipe_command(play) < 0) LOGE("%s: play command failed\n", __func__);
  soundtrigger_test_start_recognition();
  test_worker_start(&g_st.timer, tik_tok, nullptr);
  int verdict = ui_handle_button("成功", nullptr, "失败");
  // Cleared as soon as the wait ends, so the timer leaves its loop at its next check while the DSP
  // is being stopped.
  g_st.timer.running.store(0);
  if (phone_dev_ioctl(g_st.fd, kStopRecognition, nullptr) < 0)
    LOGE_FAIL("stop recognition failed");
  if (send_pipe_command("out_devices_test=0") < 0)
    LOGE("%s: stop command failed\n", __func__);
  // Comes after the stop request, whose last byte can end the reader sooner. Both threads must be
  // finished before the caller closes the device.
  stop_reader();
  test_worker_stop(&g_st.timer);
  // A worker's verdict that came after the operator's stays out of the
  // next screen.
  ui_clear_key_queue();
  return verdict;
}

}  // namespace

int soundtrigger_test_start_recognition(void) {
  set_mic_bias(1);
  write_command('1');
  // The loop tests this flag first, so a value left from an earlier stop would end the new thread
  // at once.
  g_st.reader_stop.store(0);
  g_st.reader_started =
      pthread_create(&g_st.reader, nullptr, callback_thread_loop, nullptr) == 0;
  if (!g_st.reader_started) LOGE("%s: the reader did not start\n", __func__);
  return 1;
}

int test_soundtrigger_start(void) {
  soundtrigger_reset();
  ui_fill_locked();
  ui_show_title("- 语音唤醒");
  ui_set_color(UI_COLOR_WHITE);
  ui_show_text(g_st.row, 0, "语音唤醒正在初始化...");
  gr_flip();

  init_device();
  // The model is loaded only when the device opened, as load_model writes to that descriptor.
  g_st.model_loaded = g_st.fd >= 0 && load_model();
  int verdict = 2;
  if (g_st.model_loaded) {
    show_status(UI_COLOR_GREEN, "初始化完成,按“开始”按键,开始语音识别...");
    int ret;
    // No pass button is offered at this point, so a pass key is ignored. The middle button starts
    // recognition, and other answers leave the verdict at 2.
    do {
      ret = ui_handle_button(nullptr, "开始", nullptr);
    } while (ret == BUTTON_PASS);
    ui_clear_rows(g_st.row, 1);
    if (ret == BUTTON_MIDDLE) verdict = recognise();
  } else {
    show_status(UI_COLOR_RED, "初始化失败,尝试重新测试!");
    g_st.row++;
    item_wait_ms(1000);
  }

  ui_clear_rows(g_st.row, 1);
  item_show_verdict(g_st.row, verdict == 1);
  item_wait_ms(1000);
  // The bias is switched off and the DSP idled while their handles are still open.
  set_mic_bias(0);
  if (g_st.fd >= 0) write_command('0');
  if (g_st.mixer != nullptr) mixer_close(g_st.mixer);
  g_st.mixer = nullptr;
  // The control belongs to the mixer and is freed with it, so this pointer must not outlive
  // mixer_close.
  g_st.ctl = nullptr;
  if (g_st.fd >= 0) phone_dev_close(g_st.fd);
  g_st.fd = -1;
  save_result(kCaseSoundTrigger, (uint8_t)verdict);
  item_wait_ms(500);
  return verdict;
}
