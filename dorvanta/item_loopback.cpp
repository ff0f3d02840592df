// Cases 9 and 10, the main and secondary loopback tests: the microphone is
// looped to the speaker through the engineering module when one serves the
// AT command sender, else through the modem's loop commands, while the
// operator listens; the loop is switched off before the verdict is stored.
#include <stdio.h>
#include <string.h>

#include "at_channel.h"
#include "audio_items.h"
#include "common/button_wait.h"
#include "common/common_log.h"
#include "common/graphics.h"
#include "common/text_ui.h"
#include "eng_channel.h"
#include "item_wait.h"
#include "result_store.h"
#include "test_items.h"

namespace {

// Plays the microphone back through a loop while the operator listens and judges. One
// loopback_kind record per test holds everything that differs, so both tests run the same code:
// loopback_start uses the engineering module when chnl_is_support accepts the sender, else
// loopback_by_modem. Both paths draw the screen, switch the loop on, block in ui_handle_button and
// switch it off before saving. The at_cmd functions build the modem commands, and the headset test
// uses them too.
struct loopback_kind {
  int case_id;
  const char* title;
  const char* text;
  const char* eng_on;
  const char* eng_off;
  int in_device;  // modem variant: the input device of the loop
  int off_mode;   // modem variant: the mode of the closing loop command
};

const loopback_kind kMain = {9,
                             "- 回环主路测试",
                             "麦克风与扬声器回路测试中...",
                             "AT+AUDIONPILOOP=1,2,1\r",
                             "AT+AUDIONPILOOP=0,2,1\r",
                             1,
                             1};
const loopback_kind kAssis = {10,
                              "- 回环辅路测试",
                              "麦克风与SPK回路测试中...",
                              "AT+AUDIONPILOOP=1,2,2\r",
                              "AT+AUDIONPILOOP=0,2,2\r",
                              2,
                              3};

char g_send_at_desc[] = ENG_DESC_SEND_AT;

// The reply is received but dropped, so a refused command goes unnoticed here and the operator's
// ear decides.
void eng_send(const char* cmd) {
  char command[64];
  char reply[64];
  snprintf(command, sizeof(command), "%s", cmd);
  memset(reply, 0, sizeof(reply));
  chnl_send(CHNL_AT, command, (int)strlen(command), reply, sizeof(reply));
}

void draw_screen(const loopback_kind& k) {
  ui_fill_locked();
  ui_show_title(k.title);
  ui_clear_rows(2, 2);
  ui_set_color(UI_COLOR_WHITE);
  ui_show_text(2, 0, k.text);
  gr_flip();
}

int loopback_by_modem(const loopback_kind& k) {
  draw_screen(k);
  // Any loop left on is switched off first, with a 5 ms pause before the new one starts.
  at_cmd_audio_loop(0, 0, 0, 0, 0, 0);
  item_wait_ms(5);
  at_cmd_audio_loop(1, 1, 8, 2, 3, 0);
  // Sent after the loop is on; only the input device differs between the tests, 1 for main and 2
  // for secondary.
  at_cmd_change_outindevice(2, k.in_device);
  int ret = ui_handle_button("成功", nullptr, "失败");
  at_cmd_audio_loop(0, k.off_mode, 8, 2, 3, 0);
  save_result((uint8_t)k.case_id, (uint8_t)ret);
  return ret;
}

int loopback_start(const loopback_kind& k) {
  if (!chnl_is_support(g_send_at_desc)) return loopback_by_modem(k);
  // Must stay behind the support check above; the modem path does not use the engineering channel.
  chnl_callback(g_send_at_desc);
  draw_screen(k);
  eng_send(k.eng_on);
  int ret = ui_handle_button("成功", nullptr, "失败");
  eng_send(k.eng_off);
  save_result((uint8_t)k.case_id, (uint8_t)ret);
  return ret;
}

// Sends on channel 0 without a reply buffer. A command longer than AUDIO_LOOP_CMD_SIZE - 1 would
// be cut.
void send_loop_command(const char* cmd) {
  char buf[AUDIO_LOOP_CMD_SIZE];
  snprintf(buf, sizeof(buf), "%s", cmd);
  LOGD("%s: %s\n", __func__, buf);
  sendATCmd(0, buf, nullptr, 0, 0);
}

}  // namespace

int at_cmd_audio_loop(int en, int mode, int vol, int type, int format,
                      int delay) {
  char buf[AUDIO_LOOP_CMD_SIZE];
  // Only the upper end is limited; a negative volume would be sent as it is.
  if (vol > AUDIO_LOOP_MAX_VOLUME) vol = AUDIO_LOOP_MAX_VOLUME;
  snprintf(buf, sizeof(buf), "AT+ZQVLOOP=%d,%d,%d,%d,%d,%d", en, mode, vol,
           type, format, delay);
  send_loop_command(buf);
  // Always 0, so it does not tell whether the modem took the command.
  return 0;
}

int at_cmd_change_outindevice(int outdevice, int indevice) {
  char buf[AUDIO_LOOP_CMD_SIZE];
  // The first field is 4 and the five from mode to delay stay empty, so devices 2 and 1 give
  // AT+ZQVLOOP=4,,,,,,2,1.
  snprintf(buf, sizeof(buf), "AT+ZQVLOOP=4,,,,,,%d,%d", outdevice, indevice);
  send_loop_command(buf);
  return 0;
}

// Goes straight to the modem path, without asking for the engineering module as
// test_mainloopback_start does.
int mainloopback_start(void) {
  return loopback_by_modem(kMain);
}
int assisloopback_start(void) {
  return loopback_by_modem(kAssis);
}

int test_mainloopback_start(void) {
  return loopback_start(kMain);
}
int test_assisloopback_start(void) {
  return loopback_start(kAssis);
}
