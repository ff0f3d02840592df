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

// Sends one start-up command on phone 0 into `out` (size bytes, may be 0).
// Returns the reply length or -1.
int query(const char* cmd, char* out, size_t size) {
  char buf[32];
  strncpy(buf, cmd, sizeof(buf) - 1);
  buf[sizeof(buf) - 1] = '\0';
  return sendATCmd(0, buf, size ? out : NULL, size, 0);
}

// Reads one calibration text; "BIT" is appended, so the reply may use all
// but the last four bytes of the text.
int read_cali(int index, const char* cmd, const char* label) {
  char* text = g_modem.cali_info[index];
  int len = query(cmd, text, MODEM_TEXT_SIZE - 3);
  if (len < 0) return -1;
  strcat(text, "BIT");
  LOGD_AS("modem_init_func", "get %s[%d]: %s\n", label, len, text);
  return 0;
}

// The capability query; -1 when the command failed (a reply without the
// asked pair is no failure, it just leaves s_modem_conf alone).
int read_lte_conf(void) {
  char rsp[512] = {0};
  if (query("AT+ZQCAPABILITY=51,0", rsp, sizeof(rsp)) < 0) return -1;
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

// The command sequence; -1 as soon as one command fails.
int run_init_sequence(void) {
  if (query("AT", NULL, 0) < 0) return -1;
  if (g_modem.sim_count == 2 && query("AT+SMMSWAP=0", NULL, 0) < 0) return -1;
  int len = query("AT+CGMR", g_modem.version, sizeof(g_modem.version));
  if (len < 0) return -1;
  LOGD_AS("modem_init_func", "get modem version[%d]: %s\n", len,
          g_modem.version);
  if (read_cali(0, "AT+SGMR=1,0,3,0", "cali info") < 0 ||
      read_cali(1, "AT+SGMR=1,0,3,1", "cali info1") < 0)
    return -1;
  if (g_modem.type == MODEM_LTE &&
      read_cali(2, "AT+SGMR=1,0,3,3", "cali info2") < 0)
    return -1;
  char cgsn[] = "AT+CGSN";
  len = sendATCmd(0, cgsn, g_modem.imei1, sizeof(g_modem.imei1), 0);
  if (len < 0) return -1;
  LOGD_AS("modem_init_func", "get imei[%d]: %s\n", len, g_modem.imei1);
  if (g_modem.sim_count == 2) {
    len = sendATCmd(1, cgsn, g_modem.imei2, sizeof(g_modem.imei2), 0);
    if (len < 0) return -1;
    LOGD_AS("modem_init_func", "get imei[%d]: %s\n", len, g_modem.imei2);
  }
  if (g_modem.type == MODEM_W) {
    for (int i = 0; i < g_modem.sim_count; i++) {
      char sfun[] = "AT+SFUN=2";
      if (sendATCmd(i, sfun, NULL, 0, 10) < 0)
        LOGE_AS("modem_init_func", "AT+SFUN=2 open sim card %d failed\n", i);
    }
  } else if (read_lte_conf() < 0) {
    return -1;
  }
  return 0;
}

}  // namespace

int modem_is_ready(void) {
  return __atomic_load_n(&g_modem.ready, __ATOMIC_ACQUIRE);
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
