// Modem family detection and the start-up thread that reads the modem's
// versions, calibration information and IMEIs once.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cutils/properties.h>

#include "at_channel.h"
#include "at_tokenizer.h"
#include "common/common_log.h"
#include "modem_state.h"
#include "platform/phone_root.h"
#include "platform/root_files.h"
#include "platform/wait_time.h"

modem_state g_modem = {MODEM_LTE, 0, {}, {}, {}, {}, PTHREAD_MUTEX_INITIALIZER,
                       0};
int s_modem_conf = 0;

namespace {

// Retries every millisecond until the channel opens. Only the first failed
// try and the open itself are logged: a missing node must not flood the log
// (and the log capture's file) with a thousand lines a second.
void wait_channel(const char* path) {
  for (unsigned tries = 0;; tries++) {
    int fd = phone_open_terminal(path, O_RDWR | O_NOCTTY);
    if (fd >= 0 || tries == 0)
      LOGD_AS("initModemType", "open %s = %d\n", path, fd);
    if (fd >= 0) {
      close(fd);
      return;
    }
    usleep((useconds_t)phone_wait_us(1000));
  }
}

// Sends one start-up command on `phone` into `reply` (`size` bytes; 0: no
// reply kept). Returns the reply length or -1.
int query(int phone, const char* cmd, char* reply, size_t size, int timeout) {
  char buf[32];
  strncpy(buf, cmd, sizeof(buf) - 1);
  buf[sizeof(buf) - 1] = '\0';
  if (size > 0) reply[0] = '\0';
  return sendATCmd(phone, buf, size ? reply : NULL, size, timeout);
}

// Sends `cmd` on phone 0, collecting at most what its text can hold (`size`
// bytes with the terminator), and hands the reply to `take`.
int query_take(const char* cmd, size_t size,
               int (*take)(const char*, size_t, int), int arg) {
  char reply[MODEM_TEXT_SIZE];
  int len = query(0, cmd, reply, size, 0);
  if (len < 0) return -1;
  return take(reply, (size_t)len, arg);
}

// Copies `len` bytes of a reply into `out` (size bytes) as a terminated
// text; -1 when they do not fit.
int copy_reply(char* out, size_t size, const char* reply, size_t len) {
  if (len >= size) {
    LOGE_AS("modem_init_func", "reply of %d bytes does not fit %d\n", (int)len,
            (int)size);
    return -1;
  }
  memcpy(out, reply, len);
  out[len] = '\0';
  return 0;
}

int take_version(const char* reply, size_t len, int) {
  return modem_take_version(reply, len);
}
int take_cali(const char* reply, size_t len, int index) {
  return modem_take_cali(index, reply, len);
}
int take_lte_conf(const char* reply, size_t len, int) {
  return modem_take_lte_conf(reply, len);
}

// The command sequence; -1 as soon as one command fails.
int run_init_sequence(void) {
  if (query(0, "AT", NULL, 0, 0) < 0) return -1;
  if (g_modem.sim_count == 2 && query(0, "AT+SMMSWAP=0", NULL, 0, 0) < 0)
    return -1;
  if (query_take("AT+CGMR", MODEM_TEXT_SIZE, take_version, 0) < 0) return -1;
  // A calibration text keeps three bytes for "BIT".
  const size_t cali = MODEM_TEXT_SIZE - 3;
  if (query_take("AT+SGMR=1,0,3,0", cali, take_cali, 0) < 0 ||
      query_take("AT+SGMR=1,0,3,1", cali, take_cali, 1) < 0)
    return -1;
  if (g_modem.type == MODEM_LTE &&
      query_take("AT+SGMR=1,0,3,3", cali, take_cali, 2) < 0)
    return -1;
  for (int sim = 0; sim < g_modem.sim_count && sim < 2; sim++) {
    char reply[MODEM_IMEI_SIZE];
    int len = query(sim, "AT+CGSN", reply, sizeof(reply), 0);
    if (len < 0 || modem_take_imei(sim, reply, (size_t)len) < 0) return -1;
  }
  if (g_modem.type == MODEM_W) {
    for (int i = 0; i < g_modem.sim_count; i++) {
      if (query(i, "AT+SFUN=2", NULL, 0, 10) < 0)
        LOGE_AS("modem_init_func", "AT+SFUN=2 open sim card %d failed\n", i);
    }
  } else if (query_take("AT+ZQCAPABILITY=51,0", 512, take_lte_conf, 0) < 0) {
    return -1;
  }
  return 0;
}

}  // namespace

int modem_is_ready(void) {
  return __atomic_load_n(&g_modem.ready, __ATOMIC_ACQUIRE);
}

int modem_take_version(const char* reply, size_t len) {
  if (copy_reply(g_modem.version, sizeof(g_modem.version), reply, len) < 0)
    return -1;
  LOGD_AS("modem_init_func", "get modem version[%d]: %s\n", (int)len,
          g_modem.version);
  return 0;
}

int modem_take_cali(int index, const char* reply, size_t len) {
  static const char* const kLabels[3] = {"cali info", "cali info1",
                                         "cali info2"};
  if (index < 0 || index > 2) return -1;
  // "BIT" is appended: the reply may use all but the last four bytes.
  char* text = g_modem.cali_info[index];
  if (copy_reply(text, MODEM_TEXT_SIZE - 3, reply, len) < 0) return -1;
  strcat(text, "BIT");
  LOGD_AS("modem_init_func", "get %s[%d]: %s\n", kLabels[index], (int)len,
          text);
  return 0;
}

int modem_take_imei(int sim, const char* reply, size_t len) {
  if (sim < 0 || sim > 1) return -1;
  char* imei = sim == 0 ? g_modem.imei1 : g_modem.imei2;
  if (copy_reply(imei, MODEM_IMEI_SIZE, reply, len) < 0) return -1;
  LOGD_AS("modem_init_func", "get imei[%d]: %s\n", (int)len, imei);
  return 0;
}

int modem_take_lte_conf(const char* reply, size_t len) {
  // The tokenizer cuts the text in place: work on a terminated copy.
  char rsp[512];
  size_t keep = len < sizeof(rsp) - 1 ? len : sizeof(rsp) - 1;
  memcpy(rsp, reply, keep);
  rsp[keep] = '\0';
  char* cur = strstr(rsp, "ZQCAPABILITY");
  if (cur == NULL) return 0;
  int first = -1, second = -1, third = 0;
  if (eng_tok_start(&cur) < 0 || eng_tok_nextint(&cur, &first) < 0 ||
      eng_tok_nextint(&cur, &second) < 0 || eng_tok_nextint(&cur, &third) < 0)
    return 0;
  if (first == 51 && second == 0) {
    s_modem_conf = third;
    LOGD_AS("modem_init_func", "s_modem_conf = %d\n", s_modem_conf);
  }
  return 0;
}

int initModemType(void) {
  char value[PROPERTY_VALUE_MAX];
  property_get("persist.modem.l.enable", value, "not_find");
  g_modem.type = strcmp(value, "1") == 0 ? MODEM_LTE : MODEM_W;
  const char* count_prop =
      g_modem.type == MODEM_LTE ? "ro.modem.l.count" : "ro.modem.w.count";
  property_get(count_prop, value, "");
  g_modem.sim_count = atoi(value);
  LOGD("%s: mmitest get %s = %d\n", __func__, count_prop, g_modem.sim_count);
  if (g_modem.sim_count != 1 && g_modem.sim_count != 2) return -1;
  for (int i = 0; i < g_modem.sim_count; i++)
    wait_channel(g_modem.type == MODEM_LTE ? s_lte_tel_at_channel[i]
                                           : s_w_tel_at_channel[i]);
  return 0;
}

void* modem_init_func(void* arg) {
  (void)arg;
  if (initModemType() < 0) {
    LOGE("%s: init modem type fail!\n", __func__);
    return NULL;
  }
  pthread_mutex_lock(&g_modem.mutex);
  if (run_init_sequence() == 0)
    __atomic_store_n(&g_modem.ready, 1, __ATOMIC_RELEASE);
  pthread_mutex_unlock(&g_modem.mutex);
  return NULL;
}

int test_modem_getlteconf(void) {
  return s_modem_conf;
}

char* test_modem_get_ver(void) {
  return g_modem.version;
}

void modem_state_reset(void) {
  __atomic_store_n(&g_modem.ready, 0, __ATOMIC_RELEASE);
  g_modem.type = MODEM_LTE;
  g_modem.sim_count = 0;
  s_modem_conf = 0;
  memset(g_modem.version, 0, sizeof(g_modem.version));
  memset(g_modem.cali_info, 0, sizeof(g_modem.cali_info));
  memset(g_modem.imei1, 0, sizeof(g_modem.imei1));
  memset(g_modem.imei2, 0, sizeof(g_modem.imei2));
}
