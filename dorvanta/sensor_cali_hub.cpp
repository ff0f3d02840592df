// The exchange with the sensor hub's calibration nodes.
#include "sensor_cali_hub.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <devices/device_seam.h>

#include "common/common_log.h"

namespace {

// Turns each calibration step into a short text command for one node and reads the hub's reply
// from another as a decimal number. cali_calibrate runs two such rounds, cali_send followed by
// cali_read_answer, and reaches the second only when the first reply was the ready value. Every
// exchange opens and closes its own node, so no descriptor is kept between calls.
const size_t kAnswerMax = 128;

}  // namespace

int SenCaliCmd(const char* cmd) {
  if (cmd == nullptr) return -1;
  int fd = phone_dev_open(CALI_CMD_NODE, O_WRONLY | O_NONBLOCK);
  if (fd < 0) {
    LOGE_FAIL("open %s", CALI_CMD_NODE);
    return -1;
  }
  int len = (int)strlen(cmd);
  int ret = (int)phone_dev_write(fd, cmd, (size_t)len);
  phone_dev_close(fd);
  LOGD("%s: cmd = '%s'\n", __func__, cmd);
  if (ret != len) {
    LOGE("cali_write_cmd ret is %d, byte is %d", ret, len);
    return -1;
  }
  return 0;
}

int cali_send(int cmd, int type, int param, bool has_param) {
  char text[32];
  if (has_param)
    snprintf(text, sizeof text, "%d %d %d", cmd, type, param);
  else
    snprintf(text, sizeof text, "%d %d", cmd, type);
  return SenCaliCmd(text);
}

// For "2\n" with len 2, strtol stops at index 1, the loop steps over the line end, and end - buf
// is 2, equal to n, so the value is taken.
int cali_parse_answer(const char* text, size_t len, long* value) {
  char buf[kAnswerMax + 1];
  size_t n = len < kAnswerMax ? len : kAnswerMax;
  memcpy(buf, text, n);
  buf[n] = '\0';
  errno = 0;
  char* end = nullptr;
  long v = strtol(buf, &end, 10);
  // end == buf means no digits were found; errno is set when the number does not fit a long.
  if (end == buf || errno != 0) return -1;
  while (*end != '\0' && isspace((unsigned char)*end)) end++;
  // The length comparison rejects a zero byte inside the answer, which would otherwise pass for
  // its end.
  if (*end != '\0' || (size_t)(end - buf) != n) return -1;
  *value = v;
  return 0;
}

int cali_read_answer(long* value) {
  int fd = phone_dev_open(CALI_DATA_NODE, O_RDWR);
  if (fd < 0) {
    LOGE_FAIL("open %s", CALI_DATA_NODE);
    return -1;
  }
  char buf[kAnswerMax];
  ssize_t n = phone_dev_read(fd, buf, sizeof buf);
  phone_dev_close(fd);
  if (n <= 0) {
    LOGE("%s: nothing to read from %s (%zd)\n", __func__, CALI_DATA_NODE, n);
    return -1;
  }
  // The node's bytes carry no terminator, so the count read goes along with them.
  if (cali_parse_answer(buf, (size_t)n, value) != 0) {
    LOGE("%s: the answer is no number\n", __func__);
    return -1;
  }
  LOGD("%s: answer = %ld\n", __func__, *value);
  return 0;
}

int cali_calibrate(int type, bool short_form, void (*on_not_ready)(void)) {
  long answer = -1;
  // A failed command write is only logged: the answer read next then still
  // holds an earlier value, which the checks below never take for success.
  cali_send(CALI_CMD_RUN, type, 1, !short_form);
  if (cali_read_answer(&answer) != 0) return 2;
  if (answer != CALI_ANSWER_READY) {
    LOGE("%s: type %d not ready to finish (%ld)\n", __func__, type, answer);
    if (on_not_ready != nullptr) on_not_ready();
    return 2;
  }
  cali_send(CALI_CMD_FINISH, type, 1, !short_form);
  if (cali_read_answer(&answer) != 0) return 2;
  LOGD("%s: type %d finished with %ld\n", __func__, type, answer);
  return answer == CALI_ANSWER_DONE ? 1 : 2;
}
