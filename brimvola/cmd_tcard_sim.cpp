// Command 8 (the memory card mounts) and command 9 (the SIM answers its
// eUICC query through the AT-command library).
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <android/log.h>

#include "handlers.h"
#include "platform/command_runner.h"
#include "platform/phone_root.h"
#include "quorix.h"
#include "sleeper.h"
#include "tcard_sim.h"

#include "brim_log.h"

namespace {

// Checks the memory card by mounting it and the SIM by asking it over an AT command. The card test
// goes by the system's mount table instead of the mount command's exit status, then unmounts
// again. The SIM test looks for the first digit after a marker in the response text. Both handlers
// answer 0 or -1 and write no reply bytes.
const char kMounts[] = "/proc/mounts";
const int kMkdirTries = 9;
const long kMkdirPauseMs = 100;
const long kMountSettleMs = 1;
const int kMountsLine = 1024;

bool exists(const char* path) {
  struct stat st;
  return stat(phone_path(path), &st) == 0;
}

// A format with a single %s ignores b, hence its default. The command's result is dropped, so
// callers must check the effect themselves.
void shell(const char* fmt, const char* a, const char* b = nullptr) {
  char cmd[256];
  snprintf(cmd, sizeof cmd, fmt, a, b);
  phone_system(cmd);
}

}  // namespace

int tcard_find_mount(FILE* mounts, char* path) {
  char line[kMountsLine];
  while (fgets(line, sizeof line, mounts) != nullptr) {
    char dev[TCARD_PATH_SIZE], mnt[TCARD_PATH_SIZE], fs[TCARD_PATH_SIZE];
    // The width of 255 plus the terminator needs TCARD_PATH_SIZE to be at least 256. Lines with
    // fewer than three fields are skipped.
    if (sscanf(line, "%255s %255s %255s\n", dev, mnt, fs) != 3) continue;
    if (strstr(mnt, TCARD_MOUNT_POINT) == nullptr) continue;
    BLOGD_AS("tcardIsMount", "dev = %s, mount = %s,sd_format_name = %s", dev,
             mnt, fs);
    // The first match wins, and path is written only on a match.
    snprintf(path, TCARD_PATH_SIZE, "%s", mnt);
    return 1;
  }
  return 0;
}

int tcardIsMount(char* path) {
  if (!exists(TCARD_DEVICE)) {
    BLOGE("TCard has no exist!!!!");
    return 0;
  }
  // Looks again after each attempt and stops once the directory exists; nine failed attempts cost
  // about 900 ms in pauses.
  for (int i = 0; i < kMkdirTries && !exists(TCARD_MOUNT_POINT); i++) {
    shell("mkdir %s", TCARD_MOUNT_POINT);
    brim_sleep_ms(kMkdirPauseMs);
  }
  shell("mount -t vfat %s %s", TCARD_DEVICE, TCARD_MOUNT_POINT);
  brim_sleep_ms(kMountSettleMs);
  // Remains -1 if the mount table cannot be opened; otherwise 0 means not mounted and 1 mounted.
  // testTCard accepts only 1.
  int result = -1;
  FILE* mounts = fopen(phone_path(kMounts), "r");
  if (mounts == nullptr) {
    BLOGE("Error opening /proc/mounts (%s)", strerror(errno));
  } else {
    // Keeps the log line below printable when no mount is found.
    path[0] = '\0';
    result = tcard_find_mount(mounts, path);
    fclose(mounts);
    BLOGD("TCard mount path: %s", path);
  }
  // Unmounted on every path: a card left mounted would stay so.
  shell("umount %s", TCARD_MOUNT_POINT);
  BLOGD("TFlash Card mount OK.");
  return result;
}

int testTCard(unsigned char* req, int len, unsigned char* rsp, int rsp_size) {
  (void)req;
  (void)len;
  (void)rsp;
  (void)rsp_size;
  char path[TCARD_PATH_SIZE];
  return tcardIsMount(path) == 1 ? 0 : -1;
}

// Only the first digit after the marker counts: "EUICC: 0" gives 0 and "EUICC: 1" gives -1. With
// no digit, p ends on the terminator and the result is -1.
int sim_euicc_result(char* resp) {
  // The library may fill the whole buffer: the search stops at its end.
  resp[SIM_RESP_SIZE - 1] = '\0';
  const char* p = strstr(resp, "EUICC");
  if (p == nullptr) return -1;
  p += strlen("EUICC");
  while (*p != '\0' && (*p < '0' || *p > '9')) p++;
  BLOGD_AS("testSIM", "pval=%s", p);
  return *p == '0' ? 0 : -1;
}

int testSIM(unsigned char* req, int len, unsigned char* rsp, int rsp_size) {
  (void)len;
  (void)rsp;
  (void)rsp_size;
  char resp[SIM_RESP_SIZE];
  memset(resp, 0, sizeof resp);
  int ret = sendATCmd(req[0], "AT+EUICC?", resp, sizeof resp);
  if (ret == -1) {
    BLOGE("send the command fail");
  } else if (ret != 0) {
    // A result outside the library's contract says nothing of the SIM.
    BLOGE("unexpected result %d", ret);
    ret = -1;
  } else {
    // Both logs below print resp as a string before sim_euicc_result sets its own terminator.
    resp[SIM_RESP_SIZE - 1] = '\0';
    __android_log_buf_print(LOG_ID_RADIO, ANDROID_LOG_DEBUG, BRIM_TAG_TEST,
                            "resp = %s", resp);
    BLOGD("read OK: %s", resp);
    ret = sim_euicc_result(resp);
  }
  BLOGD("simCheck: ret = %d", ret);
  return ret;
}
