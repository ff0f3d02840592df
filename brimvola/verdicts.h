// Judged and headless verdicts: the keys that judge a test, the two ways
// of waiting for them, and the thirteen verdict bytes command 3 reads back.
#pragma once

// Verdict bytes.
#define VERDICT_PASS 0
#define VERDICT_FAIL 1
#define VERDICT_RETRY 2  // also "not tested"

// The verdict store, with the FM test's last station (the FM test writes
// all three of its fields). Written by the main thread, or by a test
// thread the main thread joins before reading.
struct skd_verdicts {
  unsigned char skd_tp_r;             // touch panel         (code 11)
  unsigned char skd_lcd;              // LCD                 (code 5)
  unsigned char skd_backlight;        // backlight           (code 6)
  unsigned char skd_fcamare;          // front camera        (code 7)
  unsigned char skd_bcamare;          // back camera         (code 8)
  unsigned char skd_flash_r;          // flash               (code 9)
  unsigned char skd_fm_status_r;      // FM: 0 found         (code 21)
  unsigned char skd_gsensor_result;   // gyroscope           (code 33)
  unsigned char skd_lsensor_result;   // light / proximity   (code 32)
  unsigned char skd_asensor_result;   // accelerometer       (code 28)
  unsigned char skd_msensor_result;   // magnetic field      (code 34)
  unsigned char skd_psensor_result;   // pressure            (code 35)
  unsigned char skd_pfsensor_result;  // pf sensor           (code 36)
  unsigned short fm_freq;             // FM frequency, 100 kHz units
  unsigned int fm_strength;           // FM signal strength
};

extern skd_verdicts skd;

// Back to the start values.
void skd_reset(void);

// 114 pass (0), 116 fail (1), 115 retry (2); -1 for any other key.
int verdict_of_key(int key);

// "Until decided" (LCD, backlight): opens the keypad and waits, 5000 s at
// a time, until one of the three verdict keys comes (a wait that ends
// without a key logs `fail_text` and waits again; other keys are ignored);
// closes the keypad. Has no bound: the operator decides.
int verdict_wait_until_decided(const char* fail_text);

// "One wait" (key light, RGB, vibrator): empties the queue, waits 10 s;
// 114 pass, 116 fail, anything else (another key, no key) retry.
int verdict_wait_once(void);
