// Command 13: the FM receiver through "/dev/fm" and the audio HAL's
// test-control pipe; sub-command 0x20 scans for the first usable station
// and keeps it for command 3.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <string.h>

#include <devices/device_seam.h>

#include "common/audio_test_cmd.h"
#include "common/fm_controls.h"
#include "fm_radio.h"
#include "handlers.h"
#include "sleeper.h"
#include "verdicts.h"

// Operates the FM receiver with ioctls on one device descriptor and routes its sound with texts to
// the audio HAL. Radio_Open must come first: it opens the device and powers it up, after which
// tuning, seeking and status calls use the same descriptor until Radio_Close. testFM either plays
// a given frequency and leaves the radio on, closes it, or runs a scan that opens, seeks, plays
// briefly and closes. Scan results are stored in skd, where they outlast the closed radio.
#define BRIM_LOG_TAG BRIM_TAG_TEST
#include "brim_log.h"

namespace {

const int kSeekUp = 1;
const long kRouteWaitMs = 100;

enum { FM_SUB_PLAY = 1, FM_SUB_CLOSE = 2, FM_SUB_SCAN = 0x20 };

// Power up and tune.
struct fm_tune_rec {
  uint32_t zero;
  uint32_t freq;
};
struct fm_seek_rec {
  uint32_t zero;
  uint8_t dir;
  uint8_t zero2;
  uint16_t freq;  // the start; the station found on success
};
struct fm_status_rec {
  uint8_t status;
  uint8_t pad[3];
  int32_t strength;
  uint32_t freq;
};
// The driver works on these records by address, so a changed field or added padding would shift
// what it reads. The seek record is 4 + 1 + 1 + 2 = 8 bytes.
static_assert(sizeof(fm_tune_rec) == 8, "tune record");
static_assert(sizeof(fm_seek_rec) == 8, "seek record");
static_assert(sizeof(fm_status_rec) == 12, "status record");

// -1 means closed. The descriptor is kept across commands, so play in one command and close in
// another act on the same device.
struct fm_radio_state {
  int fd = -1;
};

fm_radio_state fm;

// The text in a zero-filled block of FM_AUDIO_BLOCK bytes.
void send_block(const char* text) {
  unsigned char block[FM_AUDIO_BLOCK] = {};
  size_t len = strlen(text);
  // A text that is too long is cut to one byte less than the block, which keeps a final zero. The
  // full block is sent whatever the text's length.
  memcpy(block, text, len < sizeof block ? len : sizeof block - 1);
  SendAudioTestCmd(block, (int)sizeof block);
}

int tune_to(int freq) {
  fm_tune_rec rec = {0, (uint32_t)freq};
  int ret = phone_dev_ioctl(fm.fd, FM_IOCTL_TUNE, &rec);
  if (ret < 0)
    BLOGE_AS("Radio_Tune", "tune err! freq = %d, ret = %d", freq, ret);
  return ret;
}

}  // namespace

int Radio_Open(int freq) {
  // A device that is already open is reused, so a second play command just powers up and tunes
  // again.
  if (fm.fd < 0) fm.fd = phone_dev_open(FM_DEVICE, O_RDWR);
  if (fm.fd < 0) {
    BLOGE("open err! fd = %d", fm.fd);
    return -1;
  }
  if (freq < FM_FREQ_MIN || freq > FM_FREQ_MAX) {
    BLOGE("invalid freq! freq = %d", freq);
    return -1;
  }
  fm_tune_rec rec = {0, (uint32_t)freq};
  int ret = phone_dev_ioctl(fm.fd, FM_IOCTL_POWERUP, &rec);
  if (ret < 0) {
    BLOGE("power up err! ret = %d", ret);
    return ret;
  }
  // The route is sent only once the receiver has powered up.
  send_block("test_stream_route=4");
  return 0;
}

// Needs a device powered up by Radio_Open. Tuning comes first, so if it fails no sound is switched
// on.
int Radio_Play(int freq) {
  int ret = tune_to(freq);
  if (ret < 0) return ret;
  send_block("handleFm=1");
  // The pause keeps the two messages apart, giving the HAL time to act on handleFm=1 before the
  // connection and volume arrive.
  brim_sleep_ms(kRouteWaitMs);
  send_block("connect=16777216;FM_Volume=11;test_out_stream_route=4");
  return 0;
}

int Radio_Tune(int freq) {
  return tune_to(freq);
}

int Radio_Seek(int* freq) {
  // The record's frequency is 16 bits wide, so the start must not exceed 65535. The driver
  // overwrites it with the station found; on failure the caller's value stays unchanged.
  fm_seek_rec rec = {0, kSeekUp, 0, (uint16_t)*freq};
  int ret = phone_dev_ioctl(fm.fd, FM_IOCTL_SEEK, &rec);
  if (ret < 0) {
    BLOGE("seek err! freq = %d, ret = %d", *freq, ret);
    return ret;
  }
  *freq = rec.freq;
  return 0;
}

// Sound is switched off before the receiver loses power. The descriptor is forgotten only after
// power-down and close have both succeeded, so after a failed power-down the call can be repeated.
int Radio_Close(void) {
  send_block("handleFm=0");
  uint32_t word = 0;
  int ret = phone_dev_ioctl(fm.fd, FM_IOCTL_POWERDOWN, &word);
  if (ret < 0) {
    BLOGE("power down err! ret = %d", ret);
    return ret;
  }
  ret = phone_dev_close(fm.fd);
  if (ret < 0) {
    BLOGE("close err! ret = %d", ret);
    return ret;
  }
  fm.fd = -1;
  return 0;
}

// The three results are written on success alone; after a failure the caller must not read them.
int Radio_CheckStatus(int* status, int* freq, int* strength) {
  if (fm.fd < 0) {
    BLOGE("open err! fd = %d", fm.fd);
    return -1;
  }
  fm_status_rec rec = {};
  int ret = phone_dev_ioctl(fm.fd, FM_IOCTL_GETSTATUS, &rec);
  if (ret < 0) {
    BLOGE("get status err! ret = %d", ret);
    return ret;
  }
  *status = rec.status;
  *freq = (int)rec.freq;
  *strength = rec.strength;
  return 0;
}

int Radio_GetRssi(int* value) {
  if (fm.fd < 0) {
    BLOGE("open err! fd = %d", fm.fd);
    return -1;
  }
  int32_t rssi = 0;
  int ret = phone_dev_ioctl(fm.fd, FM_IOCTL_GETRSSI, &rssi);
  if (ret < 0) {
    BLOGE("get rssi err! ret = %d", ret);
    return ret;
  }
  *value = rssi;
  return 0;
}

// Climbs from *freq station by station until one is usable, a seek fails or stops rising, or the
// seek limit is reached. From 900 the first seek starts at 901; if it finds 930 and that is
// rejected, the next starts at 931.
int Radio_Seek_Channels(int* status, int* freq, int* strength) {
  int last = *freq;
  int rssi = 0;
  bool found = false;
  for (int n = 0; last != 0 && !found && n < FM_SCAN_MAX_SEEKS; n++) {
    // One step above the last station, so that the seek does not stop on the same one again.
    int f = last + 1;
    int ret = Radio_Seek(&f);
    BLOGW("seek channels, ret: %d, current freq: %d, last freq: %d", ret, f,
          last);
    if (ret != 0) {
      // The receiver gives up here: it goes off rather than stay powered.
      BLOGE("seek channels stop: [%d]", n);
      Radio_Close();
      break;
    }
    if (f <= last) {  // did not move up (or wrapped round the band)
      BLOGE("seek channels stop: [%d]", n);
      break;
    }
    // Updated before the station is judged, so *freq ends as the last station reached even when
    // none was usable.
    last = f;
    Radio_Tune(f);
    int st, sf, value;
    // Without a reading the station is passed over and the scan goes on; rssi keeps the value of
    // the station before.
    if (Radio_CheckStatus(&st, &sf, &value) != 0) continue;
    rssi = value;
    // A station is accepted when its reading is strictly below the limit; a reading equal to it
    // leads to another seek.
    if (value < FM_SCAN_STRENGTH_LIMIT) {
      BLOGD("seek channels success: [%d]: freq:%d rssi:%d", n, f, value);
      found = true;
    } else {
      BLOGD("Num++: [%d]: freq:%d rssi:%d", n, f, value);
    }
  }
  *freq = last;
  *strength = rssi;
  if (found) {
    *status = 0;
    return 0;
  }
  *status = 1;
  BLOGE("status: %d freq: %d rssi: %d", *status, *freq, *strength);
  return -1;
}

int Radio_SKD_Test(int* status, int* freq, int* strength) {
  // The steps run left to right and stop at the first failure. If opening or tuning fails, *freq
  // and *strength keep what the caller passed in.
  if (Radio_Open(FM_FREQ_MIN) != 0 || Radio_Tune(FM_FREQ_MIN) != 0 ||
      Radio_Seek_Channels(status, freq, strength) != 0) {
    *status = 1;
    return -1;
  }
  int ret = Radio_Play(*freq);
  *status = 0;
  // The radio goes off again after the short play.
  if (Radio_Close() != 0) {
    *status = 1;
    return -1;
  }
  return ret;
}

int fm_radio_fd(void) {
  return fm.fd;
}

// Closes the descriptor directly, without the power-down request or the audio message that
// Radio_Close sends.
void fm_radio_reset(void) {
  if (fm.fd >= 0) phone_dev_close(fm.fd);
  fm = fm_radio_state();
}

int testFM(unsigned char* req, int len, unsigned char* rsp, int rsp_size) {
  (void)len;
  (void)rsp_size;
  BTRACE_IN();
  BLOGD("data[0] = %d", req[0]);
  int count = 0;
  switch (req[0]) {
    case FM_SUB_PLAY: {
      // Three bytes, highest first: 00 03 e8 gives 1000.
      int freq = (req[1] << 16) | (req[2] << 8) | req[3];
      int rssi = 0;
      // Open, play and read the strength in this order, as the latter two need a powered receiver.
      // On success the radio keeps playing until sub-command 2.
      if (Radio_Open(freq) != 0 || Radio_Play(freq) != 0 ||
          Radio_GetRssi(&rssi) != 0) {
        skd.fm_strength = 0;
        BLOGE("Radio_Open or Radio_Play the fm open failll!!!");
        count = -1;
        break;
      }
      skd.fm_strength = (unsigned int)rssi;
      // Highest byte first, the reverse of the Bluetooth reply: -60 goes out as ff ff ff c4.
      for (int i = 0; i < 4; i++)
        rsp[i] = (unsigned char)((uint32_t)rssi >> (24 - 8 * i));
      BLOGD("-----------rsp[0] = %d rsp[1] = %d rsp[2]= %d rsp[3] = %d  ",
            rsp[0], rsp[1], rsp[2], rsp[3]);
      count = 4;
      break;
    }
    case FM_SUB_CLOSE:
      count = Radio_Close() == 0 ? 0 : -1;
      break;
    case FM_SUB_SCAN: {
      // The stored status and strength go in as starting values, so a scan that fails before its
      // first seek writes the old strength back, with the frequency at FM_FREQ_MIN.
      int status = skd.skd_fm_status_r, freq = FM_FREQ_MIN;
      int strength = (int)skd.fm_strength;
      count = Radio_SKD_Test(&status, &freq, &strength);
      skd.skd_fm_status_r = (unsigned char)status;
      skd.fm_freq = (unsigned short)freq;
      skd.fm_strength = (unsigned int)strength;
      BLOGD("status = %d, freq = %d, rssi = %d", status, freq, strength);
      break;
    }
    default:
      break;
  }
  BTRACE_OUT();
  return count;
}
