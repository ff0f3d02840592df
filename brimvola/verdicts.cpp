// The verdict store, command 3 and the verdict waits.
#include "verdicts.h"

#include <stddef.h>

#include "common/key_queue.h"
#include "handlers.h"
#include "key_input.h"

#include "brim_log.h"

namespace {

// Values go by position, so a field added to skd_verdicts needs its value at the same place here.
// The touch panel and the sensors start as failed, the others as not tested.
const skd_verdicts kStart = {1, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 0, 0};
const int kUntilDecidedWaitS = 5000;
enum { FM_STATION_CODE = 21, FM_REPLY_SIZE = 7 };

// Command 3's codes and the byte each reads.
struct verdict_code {
  int code;
  // A pointer to member lets one loop serve all the codes: a new code needs only a row in the
  // table.
  unsigned char skd_verdicts::*byte;
};

const verdict_code kCodes[] = {
    {5, &skd_verdicts::skd_lcd},
    {6, &skd_verdicts::skd_backlight},
    {7, &skd_verdicts::skd_fcamare},
    {8, &skd_verdicts::skd_bcamare},
    {9, &skd_verdicts::skd_flash_r},
    {11, &skd_verdicts::skd_tp_r},
    {28, &skd_verdicts::skd_asensor_result},
    {32, &skd_verdicts::skd_lsensor_result},
    {33, &skd_verdicts::skd_gsensor_result},
    {34, &skd_verdicts::skd_msensor_result},
    {35, &skd_verdicts::skd_psensor_result},
    {36, &skd_verdicts::skd_pfsensor_result},
};

// Code 21: the station the FM test found, or why there is none.
int fm_station(unsigned char* rsp) {
  // Without a station the status byte is the whole reply.
  if (skd.skd_fm_status_r != 0) {
    rsp[0] = skd.skd_fm_status_r;
    return 1;
  }
  rsp[0] = 0;
  // High byte first: a frequency of 1017 (101.7 MHz) is sent as 0x03, 0xF9.
  rsp[1] = (unsigned char)(skd.fm_freq >> 8);
  rsp[2] = (unsigned char)skd.fm_freq;
  rsp[3] = (unsigned char)(skd.fm_strength >> 24);
  rsp[4] = (unsigned char)(skd.fm_strength >> 16);
  rsp[5] = (unsigned char)(skd.fm_strength >> 8);
  rsp[6] = (unsigned char)skd.fm_strength;
  return FM_REPLY_SIZE;
}

}  // namespace

skd_verdicts skd = kStart;

void skd_reset(void) {
  skd = kStart;
}

int skd_test_result(unsigned char* req, int len, unsigned char* rsp,
                    int rsp_size) {
  (void)len;
  // Asks for room for the longest reply before looking at the code, so even one-byte answers need
  // 7 bytes.
  if (rsp_size < FM_REPLY_SIZE) return -1;
  int code = req[0];
  BLOGD("data[0] = 0x%x", code);
  if (code == FM_STATION_CODE) return fm_station(rsp);
  for (const verdict_code& c : kCodes) {
    if (c.code != code) continue;
    rsp[0] = skd.*c.byte;
    if (code >= 7 && code <= 9)
      BLOGD("case %d rsp no stick to 0x%0x !", code, rsp[0]);
    return 1;
  }
  BLOGD("data[0] = 0x%x no stick to!", code);
  // A code outside the table has no byte: it reads "not tested", never
  // what an earlier reply left in the reply area.
  rsp[0] = VERDICT_RETRY;
  return 1;
}

int verdict_of_key(int key) {
  switch (key) {
    case KEY_CODE_VOLUMEDOWN:
      return VERDICT_PASS;
    case KEY_CODE_POWER:
      return VERDICT_FAIL;
    case KEY_CODE_VOLUMEUP:
      return VERDICT_RETRY;
    default:
      return -1;
  }
}

int verdict_wait_until_decided(const char* fail_text) {
  inputOpen();
  int verdict = -1;
  // Both a wait without a key and a key that judges nothing leave the verdict at -1, so the loop
  // goes on.
  while (verdict < 0) {
    struct kpd_info_t info;
    if (inputKPDWaitKeyPress(&info, kUntilDecidedWaitS) < 0) {
      BLOGD("%s", fail_text);
      continue;
    }
    verdict = verdict_of_key(info.key);
  }
  inputClose();
  return verdict;
}

int verdict_wait_once(void) {
  // A key pressed before the wait must not judge this test.
  ui_clear_key_queue();
  int verdict = verdict_of_key(ui_wait_key_simp());
  // Turns the -1 of an unknown or missing key into retry, so callers never see a negative value.
  return verdict == VERDICT_PASS || verdict == VERDICT_FAIL ? verdict
                                                            : VERDICT_RETRY;
}
