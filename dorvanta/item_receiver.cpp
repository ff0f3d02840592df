// Case 12, the receiver test: a sample plays through the earpiece (by the
// engineering module when it serves the playback command, else through the
// audio HAL's control pipe) until the operator answers; the playback is
// stopped before the verdict is stored.
#include <pthread.h>
#include <semaphore.h>
#include <stdio.h>
#include <string.h>

#include "audio_items.h"
#include "common/audio_test_cmd.h"
#include "common/button_wait.h"
#include "common/common_log.h"
#include "common/graphics.h"
#include "common/text_ui.h"
#include "eng_channel.h"
#include "item_wait.h"
#include "result_store.h"
#include "test_items.h"

namespace {

const int kCaseReceiver = 12;
const int kPipeCmdSize = 1024;
const int kRouteReceiver = 1;

char g_play_on[] = "AT+AUDIOPLAY=1,1,44100,2,\"" RECEIVER_SAMPLE "\"\r";
char g_play_off[] = "AT+AUDIOPLAY=0\r";

// Released by the main thread once the operator answered.
sem_t g_receiver_done;
// The playback route of the pipe variant: the receiver.
unsigned char receiver_mode = kRouteReceiver;

int pipe_send(const char* text) {
  return SendAudioTestCmd((const unsigned char*)text, (int)strlen(text));
}

}  // namespace

void* receiver_thread(void*) {
  char reply[64];
  memset(reply, 0, sizeof(reply));
  int ret = chnl_send(CHNL_AT, g_play_on, (int)strlen(g_play_on), reply,
                      sizeof(reply));
  if (ret == -1) {
    LOGE("%s: send AT fail\n", __func__);
    return nullptr;
  }
  sem_wait(&g_receiver_done);
  memset(reply, 0, sizeof(reply));
  chnl_send(CHNL_AT, g_play_off, (int)strlen(g_play_off), reply, sizeof(reply));
  return nullptr;
}

void* receiver_thread_default(void*) {
  if (receiver_mode == kRouteReceiver) {
    char cmd[kPipeCmdSize];
    snprintf(cmd, sizeof(cmd),
             "out_devices_test=1;test_stream_route=%d;samplerate=44100;"
             "channels=2;filepath=%s;",
             kRouteReceiver, RECEIVER_SAMPLE);
    if (pipe_send(cmd) < 0) LOGE("%s: start command not sent\n", __func__);
  }
  sem_wait(&g_receiver_done);
  if (pipe_send("out_devices_test=0") < 0)
    LOGE("%s: stop command not sent\n", __func__);
  return nullptr;
}

int test_receiver_start(void) {
  sem_init(&g_receiver_done, 0, 0);
  ui_fill_locked();
  ui_show_title("- 听筒");
  ui_set_color(UI_COLOR_WHITE);
  ui_show_text(2, 0, "听筒中正在播放...");
  gr_flip();
  void* (*body)(void*) =
      chnl_is_support(g_play_on) ? receiver_thread : receiver_thread_default;
  pthread_t thread;
  int err = pthread_create(&thread, nullptr, body, nullptr);
  if (err != 0) LOGE("%s: pthread_create failed: %d\n", __func__, err);
  item_wait_ms(10);
  int ret = ui_handle_button("成功", nullptr, "失败");
  sem_post(&g_receiver_done);
  if (err == 0) pthread_join(thread, nullptr);
  sem_destroy(&g_receiver_done);
  save_result(kCaseReceiver, (uint8_t)ret);
  item_wait_ms(500);
  return ret;
}
