// Log capture through the command runner (on the host the commands are
// journalled, never run).
#include "log_capture.h"

#include <stdio.h>
#include <string.h>

#define BRIM_LOG_TAG BRIM_TAG_LINK
#include "brim_log.h"
#include "platform/command_runner.h"
#include "threads.h"

namespace {

char s_path[LOG_CAPTURE_PATH_MAX + 1];  // written before the thread starts

}  // namespace

int dbgLogcat2File(const char* path) {
  snprintf(s_path, sizeof s_path, "%s", path);
  int err = brim_start_detached(logcatThread, s_path);
  if (err != 0) BLOGE("pthread_create fail: %s", strerror(err));
  return err;
}

void* logcatThread(void* arg) {
  const char* path = (const char*)arg;
  char command[LOG_CAPTURE_PATH_MAX + 32];
  snprintf(command, sizeof command, "rm %s", path);
  phone_system(command);
  snprintf(command, sizeof command, "logcat -v time -f %s", path);
  phone_system(command);
  return NULL;
}
