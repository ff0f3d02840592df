// Command 12: the board's simple outputs and inputs (LCD backlight, key
// light, vibrator, flash, OTG, headset, touch panel, RGB LED, battery
// temperature) and their judged variants.
#include "handlers.h"

#include <stdlib.h>
#include <string.h>

#include "battery.h"
#include "board_nodes.h"
#include "brim_log.h"
#include "judged_outputs.h"
#include "lights.h"
#include "not_built.h"
#include "touch_panel.h"
#include "verdicts.h"
#include "vibrator.h"

namespace {

enum {
  LKBV_LCD = 0,
  LKBV_KEY_LIGHT = 2,
  LKBV_VIBRATOR = 3,
  LKBV_FLASH = 4,
  LKBV_OTG = 5,
  LKBV_HEADSET = 6,
  LKBV_TOUCH = 7,
  LKBV_RGB = 9,
  LKBV_BAT_TEMP = 10,
  LKBV_JUDGED = 0x20,
  TOUCH_ID = 1,
  TOUCH_POINT = 2,
  OTG_DISABLE = 1,
  OTG_ID = 2,
  OTG_VBUS = 3,
  JUDGED_BACKLIGHT = 0,
  JUDGED_KEY_LIGHT = 1,
  JUDGED_VIBRATOR = 3,
  JUDGED_TOUCH_GRID = 7,
  JUDGED_RGB = 9,
};

const int kFlashDefault = 0x31;
const int kTempOffset = 250;  // the reply carries t + 250 in base-255 steps
const int kTempStep = 255;
const int kTempBytes = 4;
const int kTempMax = kTempBytes * kTempStep - 1;  // 1019: what 4 bytes hold

// A light's level, or off and closed.
int light_level(int (*set)(int), unsigned char level) {
  lightOpen();
  if (level != 0) {
    set(level);
  } else {
    set(0);
    lightClose();
  }
  return 0;
}

// Stopping a vibrator that was never opened fails the command; a device
// that refuses to stop still answers 0, as every other device step does.
int vibrator(unsigned char seconds) {
  if (seconds == 0) {
    bool open = vibIsOpen();
    vibTurnOff();
    vibClose();
    return open ? 0 : -1;
  }
  if (vibOpen() < 0) {
    BLOGE("the vib open fail !!!");
    return -1;
  }
  vibTurnOn(seconds);
  return 0;
}

int otg(unsigned char sub, unsigned char arg, unsigned char* rsp) {
  switch (sub) {
    case OTG_DISABLE:
      return otgDisable() == 0 ? 0 : -1;
    case OTG_ID: {
      int id = otgIdStatus();
      if (id != 0 && id != 1) return -1;
      rsp[0] = (unsigned char)id;
      return 1;
    }
    case OTG_VBUS:
      return (arg == 1 ? otgVbusOpen() : otgVbusClose()) == 0 ? 0 : -1;
    default:
      return 0;
  }
}

int touch_panel(unsigned char sub, unsigned char* rsp, int rsp_size) {
  if (sub == TOUCH_POINT) {
    test_result_init();
    int count = TouchPanel_Point(rsp, rsp_size);
    if (count >= 4)
      BLOGD("X1=0x%02X%02X, Y1=0x%02X%02X", rsp[0], rsp[1], rsp[2], rsp[3]);
    if (count >= 8)
      BLOGD("X2=0x%02X%02X, Y2=0x%02X%02X", rsp[4], rsp[5], rsp[6], rsp[7]);
    if (count == 1) BLOGD("rsp[0]=0x%02X", rsp[0]);
    return count;
  }
  if (sub == TOUCH_ID) {
    test_result_init();
    rsp[0] = TouchPanel_Id() < 0 ? 1 : 0;
    return 1;
  }
  return 0;
}

// t + 250 as 0xFF bytes of 255 each and the rest; the daemon adds them up
// again. Below -25.0 degrees the reply reads -25.0, from 77.0 degrees on it
// is four 0xFF bytes: four bytes hold no more.
int battery_temperature(unsigned char* rsp) {
  memset(rsp, 0, kTempBytes);
  char text[BAT_TEMP_TEXT];
  if (batGetTempureValue(text) < 0) return -1;
  int t = atoi(text);
  int f = t + kTempOffset;
  BLOGD(" testLKBV temp=%d", t);
  if (f > kTempMax) {
    memset(rsp, 0xff, kTempBytes);
    return kTempBytes;
  }
  if (f < 0) f = 0;
  int q = f / kTempStep, r = f % kTempStep;
  BLOGD(" testLKBV q=%d  r=%d", q, r);
  for (int i = 0; i < q; i++) {
    rsp[i] = 0xff;
    BLOGD(" testLKBV i=%d  rsp[i]=%x", i, rsp[i]);
  }
  rsp[q] = (unsigned char)r;
  BLOGD(" testLKBV i=%d  rsp[i]=%x", q, rsp[q]);
  return kTempBytes;
}

// The judged screens answer 2 pass, 1 fail, 0 retry; the reply byte is a
// verdict byte (0 pass, 1 fail, 2 retry).
int screen_reply(int screen_result, unsigned char* rsp) {
  rsp[0] = screen_result == SCREEN_PASS   ? VERDICT_PASS
           : screen_result == SCREEN_FAIL ? VERDICT_FAIL
                                          : VERDICT_RETRY;
  return 1;
}

int touch_grid(unsigned char* rsp) {
  int key = testTpStart();
  int v = verdict_of_key(key);
  if (v >= 0) skd.skd_tp_r = (unsigned char)v;
  rsp[0] = skd.skd_tp_r;
  BLOGD("TP test rsp[0]=%d", rsp[0]);
  return 1;
}

int judged(unsigned char sub, unsigned char* rsp) {
  switch (sub) {
    case JUDGED_BACKLIGHT:
      skdBacklightTest();
      return 0;
    case JUDGED_KEY_LIGHT:
      return screen_reply(testKeyBL(), rsp);
    case JUDGED_VIBRATOR:
      return screen_reply(testVIB(), rsp);
    case JUDGED_RGB:
      return screen_reply(testRGB(), rsp);
    case JUDGED_TOUCH_GRID:
      return touch_grid(rsp);
    default:
      return 0;
  }
}

}  // namespace

int testLKBV(unsigned char* req, int len, unsigned char* rsp, int rsp_size) {
  (void)len;
  BLOGD("data[0] = %d,data[1] = %d\n,data[2] = %d", req[0], req[1], req[2]);
  if (rsp_size < 8) return -1;
  switch (req[0]) {
    case LKBV_LCD:
      return light_level(lightSetLCD, req[1]);
    case LKBV_KEY_LIGHT:
      return light_level(lightSetKeypad, req[1]);
    case LKBV_VIBRATOR:
      return vibrator(req[1]);
    case LKBV_FLASH:
      return flashlightSetValue(req[1] ? (req[1] * 16) % 256 : kFlashDefault);
    case LKBV_OTG:
      return otg(req[1], req[2], rsp);
    case LKBV_HEADSET:
      rsp[0] = (unsigned char)headsetPlugState();
      return 1;
    case LKBV_TOUCH:
      return touch_panel(req[1], rsp, rsp_size);
    case LKBV_RGB:
      lightSetRgb(req[1], req[2]);
      return 0;
    case LKBV_BAT_TEMP:
      return battery_temperature(rsp);
    case LKBV_JUDGED:
      return judged(req[1], rsp);
    default:
      return 0;
  }
}
