// Start-up and shutdown of the auto-test server.
#include "startup.h"

#include <signal.h>

#include "command_table.h"
#include "daemon_link.h"
#include "kernel_driver.h"
#include "key_input.h"
#include "lights.h"
#include "module_loader.h"
#include "not_built.h"
#include "platform/command_runner.h"
#include "service_control.h"
#include "signals.h"
#include "sleeper.h"
#include "version.h"
#include "wake_lock.h"

#define BRIM_LOG_TAG BRIM_TAG_LINK
#include "brim_log.h"

namespace {

// The Android UI and framework give the phone over to the tests: media is
// wanted, the rest is stopped and the system server ended.
void take_over_phone(void) {
  utilEnableService("media");
  for (const char* svc : {"bootanim", "netd", "surfaceflinger"})
    utilDisableService(svc);
  brim_sleep_ms(STARTUP_SERVICE_SETTLE_MS);
  if (utilDisableService("zygote") == 0) {
    pid_t pid = utilGetPidByName("system_server");
    BLOGD("system_service pid = %d", (int)pid);
    if (pid > 0) phone_kill(pid, SIGTERM);
  }
  brim_sleep_ms(STARTUP_SERVER_STOP_GAP_MS);
  for (const char* svc : {"netd", "surfaceflinger", "zygote"})
    utilDisableService(svc);
  brim_sleep_ms(STARTUP_SERVER_STOP_GAP_MS);
}

}  // namespace

int test_Init(void) {
  BTRACE_IN();
  acquire_wake_lock(PARTIAL_WAKE_LOCK, WAKE_LOCK_ID);
  BLOGD("Brimvola Version: %s %s", verGetDescripter(), verGetVer());
  take_over_phone();
  signal_install();
  test_table_clear();
  test_register_builtins();
  drvOpen();
  key_init();
  brimvola_modules_load(&brimvola_modules);
  BTRACE_OUT();
  return 0;
}

int test_Deinit(void) {
  BTRACE_IN();
  drvClose();
  release_wake_lock(WAKE_LOCK_ID);
  BTRACE_OUT();
  return 0;
}

int brimvola_main(void) {
  BLOGD("........ brimvola_main enter ........");
  // A daemon that goes away while a reply is written must not end the
  // program.
  signal(SIGPIPE, SIG_IGN);
  if (test_Init() < 0) {
    test_Deinit();
    return -1;
  }
  lightOpen();
  lightSetLCD(STARTUP_LCD_LEVEL);
  struct daemon_link_config config;
  daemon_link_config_init(&config);
  return daemon_link_run(&config);
}
