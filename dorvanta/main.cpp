// dorvanta: the factory test program. Brings the factory test mode up, then
// runs the root menu for the rest of the process's life.
#include <errno.h>
#include <pthread.h>
#include <string.h>

#include "case_tables.h"
#include "common/common_log.h"
#include "config_file.h"
#include "eng_channel.h"
#include "menu_loops.h"
#include "modem_state.h"
#include "platform/phone_root.h"
#include "result_store.h"
#include "run_end.h"
#include "startup.h"
#include "ui_init.h"

namespace {

// Starts `body` on a detached thread; returns pthread_create's result.
int start_detached(void* (*body)(void*)) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t t;
  int err = pthread_create(&t, &attr, body, NULL);
  pthread_attr_destroy(&attr);
  return err;
}

}  // namespace

int main(void) {
  phone_root_init("dorvanta");
  run_end_install();

  LOGI("%s: ==== factory test start ====\n", __func__);
  int err = start_detached(test_printlog_thread);
  if (err != 0)
    LOGE_FAIL_WITH(err, "mmitest test_printlog_thread start failed.");

  if (startup_modem_restarting()) detect_modem_control();

  err = start_detached(modem_init_func);
  if (err != 0)
    LOGE_FAIL_WITH(err, "mmitest create modem_init_func thread failed.");

  LOGD("%s: mmitest start ui_init!!\n", __func__);
  chnl_init();
  ui_init();
  test_tel_init();
  parse_config();
  test_result_mkdir();
  read_bin();
  config_supported_item();

  menu_loops_reset();
  LOGD("%s: native mmi: show root menu\n", __func__);
  show_root_menu();
  // Only a host run gets here: its reboot stand-in ended the root loop.
  LOGI("%s: run ended by a reboot request\n", __func__);
  return 0;
}
