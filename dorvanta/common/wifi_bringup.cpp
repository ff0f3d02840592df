// Bringing Wi-Fi up and down: the driver module and the supplicant.
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common_log.h"
#include "platform/command_runner.h"
#include "platform/wait_time.h"
#include "wifi_hw.h"

namespace {

const char kDriverModule[] = "/lib/modules/zelqwl_ng.ko";
const long kSettleMs = 2000;  // the supplicant's own start-up

// Runs "<verb> <driver module>"; true when it exited normally with 0.
bool run_module_command(const char* verb) {
  char cmd[256];
  snprintf(cmd, sizeof(cmd), "%s %s", verb, kDriverModule);
  int status = phone_system(cmd);
  bool ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ok) LOGE("%s: '%s' failed, status %d\n", __func__, cmd, status);
  return ok;
}

}  // namespace

int wifiOpen(void) {
  if (!run_module_command("insmod")) {
    LOGE("%s: wifi driver load failed\n", __func__);
    return -1;
  }
  if (wifi_start_supplicant(0) != 0)
    LOGE("%s: start supplicant failed\n", __func__);
  usleep((useconds_t)phone_wait_ms(kSettleMs) * 1000);
  wifi_connect_to_supplicant();
  return 0;
}

int wifiClose(void) {
  int ret = wifi_stop_supplicant(0);
  if (ret != 0) LOGE("%s: stop supplicant failed\n", __func__);
  wifi_close_supplicant_connection();
  if (!run_module_command("rmmod")) return -1;
  return ret;
}
