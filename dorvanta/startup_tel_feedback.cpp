// The modem's telephony feedback ports: opened at start-up and drained for
// ever, so the modem never blocks on them.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <string.h>
#include <unistd.h>

#include <cutils/properties.h>

#include "common/common_log.h"
#include "platform/phone_root.h"
#include "platform/root_files.h"
#include "platform/wait_time.h"
#include "startup.h"

// A property chooses between the LTE and the W pair of ports; test_tel_init opens both, stores the
// descriptors here and starts one detached thread per port. The thread is given the address of its
// array element, which is why the array must outlive it. What it reads is thrown away, and since
// the threads are detached nobody joins them.
int tel_autofeedback_fd[2] = {-1, -1};

void* test_channel_init(void* arg) {
  int fd = *(int*)arg;
  char buf[2048];
  for (;;) {
    memset(buf, 0, sizeof(buf));
    ssize_t n = read(fd, buf, sizeof(buf));
    // End of data and errors are handled alike: the pause keeps a failing port from turning the
    // loop into a busy one.
    if (n <= 0) {
      LOGE_FAIL("mmitest [fp:%d] read stty_lte0 length error", fd);
      usleep((useconds_t)phone_wait_us(1000 * 1000));
    }
  }
  return NULL;
}

void test_tel_init(void) {
  char value[PROPERTY_VALUE_MAX];
  property_get("persist.modem.l.enable", value, "not_find");
  static const char* const kLte[2] = {"/dev/stty_lte0", "/dev/stty_lte3"};
  static const char* const kW[2] = {"/dev/stty_w0", "/dev/stty_w3"};
  const char* const* ports = strcmp(value, "1") == 0 ? kLte : kW;
  for (int n = 0; n < 2; n++) {
    // The descriptor is stored before the thread starts, because the thread reads it once on
    // entry. O_NOCTTY keeps the port from becoming the controlling terminal.
    tel_autofeedback_fd[n] = phone_open_terminal(ports[n], O_RDWR | O_NOCTTY);
    LOGD("%s: n=%d tel_autofeedback_port[%d] =%s\n", __func__, n, n, ports[n]);
    if (tel_autofeedback_fd[n] < 0)
      LOGE_FAIL("open readback channel %d faild", n);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t t;
    int err =
        pthread_create(&t, &attr, test_channel_init, &tel_autofeedback_fd[n]);
    pthread_attr_destroy(&attr);
    if (err != 0)
      LOGE_FAIL_WITH(err, "mmitest read %s thread start failed.", ports[n]);
  }
}
