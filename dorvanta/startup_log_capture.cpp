// Log capture: keeps the previous capture and starts the system logger.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <cutils/properties.h>

#include "common/common_log.h"
#include "platform/command_runner.h"
#include "platform/file_create.h"
#include "platform/phone_root.h"
#include "platform/root_files.h"
#include "startup.h"

namespace {

// lstat does not follow links, so a dangling symbolic link counts as existing and is removed or
// renamed like a file.
bool exists(const std::string& phone) {
  struct stat st;
  return lstat(phone_path(phone.c_str()), &st) == 0;
}

}  // namespace

// An unset property reads as "NONE" and so selects the /data folder.
const char* log_capture_folder(void) {
  char state[PROPERTY_VALUE_MAX];
  property_get("ro.crypto.state", state, "NONE");
  return strcmp(state, "encrypted") == 0 ? "/cache/dorvanta_log"
                                         : "/data/vorlog/dorvanta_log";
}

// The steps depend on their order: the folder first, then the old capture out of the way, then the
// rename, then a new file for the logger. A failure before the logger command returns early, so no
// logger is started.
void* test_printlog_thread(void* arg) {
  (void)arg;
  char state[PROPERTY_VALUE_MAX];
  property_get("ro.crypto.state", state, "NONE");
  const std::string dir = log_capture_folder();
  LOGD("%s: in %s: ro.crypto.state=%s\n\n", __func__, __func__, state);

  if (phone_mkdir_mode(dir.c_str(), LOG_DIR_MODE) != 0) {
    LOGE_FAIL("mkdir %s failed.", dir.c_str());
    return NULL;
  }
  const std::string last = dir + "/last_dorvanta.log";
  const std::string current = dir + "/dorvanta.log";
  if (exists(last) && phone_unlink(last.c_str()) != 0) {
    LOGE_FAIL("remove failed.");
    return NULL;
  }
  if (exists(current)) {
    if (phone_rename(current.c_str(), last.c_str()) != 0) {
      LOGE_FAIL("rename failed.");
      return NULL;
    }
  }
  int fd = phone_create_file(current.c_str(), O_RDWR, LOG_FILE_MODE);
  if (fd < 0) {
    LOGE_FAIL("creat %s failed.", current.c_str());
    return NULL;
  }
  // The descriptor served to create the file with its mode; logcat opens the path itself through
  // -f.
  close(fd);

  // The trailing ampersand puts logcat in the background, so the status checked below does not
  // tell whether logcat keeps running.
  const std::string cmd = "logcat -v threadtime -f " + current + " & ";
  LOGD("%s: logcat cmdline = %s\n", __func__, cmd.c_str());
  int status = phone_system(cmd.c_str());
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    LOGE_FAIL("system failed.");
    return NULL;
  }
  phone_system("sync");
  return NULL;
}
