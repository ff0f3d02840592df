// Command 1 (the keypad: open, the last key, close) and command 2 (LCD
// colours, with the judged variant the operator answers by key).
#include "handlers.h"
#include "key_input.h"
#include "lcd_screens.h"
#include "not_built.h"
#include "screen.h"
#include "sleeper.h"
#include "text_ui.h"
#include "verdicts.h"

#include "brim_log.h"

namespace {

// Serves keypad reads and full-screen colour fills, each chosen by the first request byte. The
// keypad must be opened by its own request before keys are read, and closed by another. The judged
// LCD run plays the same colour sequence as the plain one, then puts a question on screen and
// waits for the operator, leaving the verdict in the shared skd record.
enum { KPD_OPEN = 1, KPD_KEY = 2, KPD_CLOSE = 3, KPD_KEY_SIZE = 6 };
enum { LCD_SEQUENCE = 17, LCD_BLACK = 18, LCD_JUDGED = 32, LCD_ONE = 33 };
const long kColourShowMs = 500;

struct rgb {
  int r, g, b;
};

void fill_and_flip(const rgb& c) {
  ui_fill_screen(c.r, c.g, c.b);
  brim::gr_flip();
}

int judged_lcd(void) {
  test_result_init();
  skd_test_lcd_start();
  // The verdict wait opens the keypad itself and closes it once decided.
  int verdict = verdict_wait_until_decided("testLcd kpdinfo.key read fail");
  // The verdict is kept here alone: the function returns 0, an empty reply, for pass, fail and
  // retry alike.
  skd.skd_lcd = (unsigned char)verdict;
  if (verdict == VERDICT_PASS) BLOGD("testLcd pressed vol down pass");
  if (verdict == VERDICT_FAIL) BLOGD("testLcd pressed power fail");
  if (verdict == VERDICT_RETRY) BLOGD("testLcd pressed vol up test again");
  test_lcd_uinit();
  BLOGD("testLcd close.........");
  inputClose();
  return 0;
}

}  // namespace

void test_lcd_start(void) {
  // Five colours at 500 ms each block the caller for about 2.5 seconds, and blue stays on screen
  // afterwards.
  static const rgb kSequence[] = {
      {255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  brim::ui_fill_locked();
  for (const rgb& c : kSequence) {
    fill_and_flip(c);
    brim_sleep_ms(kColourShowMs);
  }
}

void test_lcd_uinit(void) {
  BLOGD("test_lcd_uinit");
  brim::ui_set_color(1);
  gr_fill(0, 0, gr_fb_width(), gr_fb_height());
  brim::gr_flip();
}

void test_lcd_splitdisp(int colour) {
  // The request's colour byte indexes this table, whose order differs from kSequence: black is 4
  // here, not 1. An index past the end fills nothing, but the flip still happens.
  static const rgb kColours[] = {
      {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
  brim::ui_fill_locked();
  if (colour >= 0 && colour < (int)(sizeof kColours / sizeof kColours[0]))
    ui_fill_screen(kColours[colour].r, kColours[colour].g, kColours[colour].b);
  brim::gr_flip();
}

void skd_test_lcd_start(void) {
  BLOGD("skd_test_lcd_start");
  test_lcd_start();
  brim::ui_show_title("- 屏幕");
  brim::ui_set_color(0);
  brim::ui_show_text(3, 0, "测试结束!!!");
  brim::ui_set_color(4);
  // The question names white, black, red, green and blue, as in kSequence; a change to one needs
  // the other.
  brim::ui_show_text(4, 0, "是否看到了白黑红绿蓝5种颜色？");
  brim::ui_handle_button("成功", "失败");
}

int testKPD(unsigned char* req, int len, unsigned char* rsp, int rsp_size) {
  (void)len;
  switch (req[0]) {
    case KPD_OPEN:
      inputOpen();
      return 0;
    case KPD_KEY: {
      if (rsp_size < KPD_KEY_SIZE) return -1;
      struct kpd_info_t info;
      inputKPDGetKeyInfo(&info);
      // A negative key is sent as code 0. The code goes out high byte first, so 300 becomes 1, 44.
      int code = info.key < 0 ? 0 : info.key;
      rsp[0] = (unsigned char)info.col;
      rsp[1] = (unsigned char)info.row;
      rsp[2] = (unsigned char)(code >> 8);
      rsp[3] = (unsigned char)code;
      rsp[4] = (unsigned char)(info.gio >> 8);
      rsp[5] = (unsigned char)info.gio;
      return KPD_KEY_SIZE;
    }
    case KPD_CLOSE:
      inputClose();
      return 0;
    // An unknown keypad sub-command answers 0, unlike testLCD, which answers -1.
    default:
      return 0;
  }
}

int testLCD(unsigned char* req, int len, unsigned char* rsp, int rsp_size) {
  (void)len;
  (void)rsp;
  (void)rsp_size;
  BLOGD("data[0] = %d,", req[0]);
  switch (req[0]) {
    case LCD_SEQUENCE:
      test_result_init();
      test_lcd_start();
      return 0;
    case LCD_BLACK:
      test_lcd_uinit();
      return 0;
    case LCD_JUDGED:
      return judged_lcd();
    case LCD_ONE:
      BLOGD("data[1] = %d", req[1]);
      test_result_init();
      test_lcd_splitdisp(req[1]);
      return 0;
    default:
      return -1;
  }
}
