// Service control through init's properties, process lookup through /proc.
#include "service_control.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <cutils/properties.h>

#include "platform/phone_root.h"
#include "sleeper.h"

#define BRIM_LOG_TAG BRIM_TAG_LINK
#include "brim_log.h"

namespace {

// Requests `control` ("ctl.start" or "ctl.stop") until init.svc.<name>
// reads `wanted`.
int drive_service(const char* name, const char* control, const char* wanted) {
  char key[PROPERTY_KEY_MAX + 64];
  snprintf(key, sizeof key, "init.svc.%s", name);
  // The state is read before each request, so a service already in the wanted state gets none. The
  // pause after a request gives init time to act before the next reading.
  for (int requests = 0;;) {
    char status[PROPERTY_VALUE_MAX];
    property_get(key, status, "");
    BLOGD("svc '%s' status = %s", name, status);
    // An empty status means init has no such service, so no request is sent.
    if (status[0] == '\0') return -1;
    if (strcmp(status, wanted) == 0) return 0;
    property_set(control, name);
    brim_sleep_ms(SERVICE_REQUEST_GAP_MS);
    if (++requests == SERVICE_REQUESTS_MAX) return -1;
  }
}

bool is_directory(DIR* dir, const struct dirent* de) {
  // Some file systems do not fill in d_type, and only then is the extra fstatat call needed. Links
  // are not followed.
  if (de->d_type != DT_UNKNOWN) return de->d_type == DT_DIR;
  struct stat st;
  return fstatat(dirfd(dir), de->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(st.st_mode);
}

// True when the status line "Name:\t<value>" names exactly `name`: a
// process whose name merely contains it is another process.
bool names_process(const char* line, const char* name) {
  if (strncmp(line, "Name:", 5) != 0) return false;
  const char* value = line + 5;
  while (*value == ' ' || *value == '\t') value++;
  size_t len = strcspn(value, "\r\n");
  // The lengths are compared first: "Name:\tmedia" has a value of 5 characters, so it matches
  // "media" but not "mediaserver", which has 11.
  return len == strlen(name) && strncmp(value, name, len) == 0;
}

}  // namespace

int utilEnableService(const char* name) {
  return drive_service(name, "ctl.start", "running");
}

int utilDisableService(const char* name) {
  return drive_service(name, "ctl.stop", "stopped");
}

pid_t utilGetPidByName(const char* name) {
  DIR* dir = opendir(phone_path("/proc"));
  if (dir == NULL) {
    BLOGE("opendir '/proc' fail: %s(%d)", strerror(errno), errno);
    return -1;
  }
  pid_t found = -1;
  struct dirent* de;
  // Stops at the first match in directory order; other processes of the same name are not looked
  // at.
  while (found < 0 && (de = readdir(dir)) != NULL) {
    if (de->d_name[0] == '.' || de->d_name[0] < '0' || de->d_name[0] > '9' ||
        !is_directory(dir, de))
      continue;
    char path[300];
    snprintf(path, sizeof path, "/proc/%s/status", de->d_name);
    // A process can exit between the listing and this open, so a failure skips that entry and the
    // search goes on.
    FILE* f = fopen(phone_path(path), "re");
    if (f == NULL) {
      BLOGE("Error opening '%s' (%s)", path, strerror(errno));
      continue;
    }
    char line[128];
    // Name is the first line of a status file, so one fgets is enough.
    if (fgets(line, sizeof line, f) == NULL)
      BLOGE("Error fgets '%s' (%s)", path, strerror(errno));
    else if (names_process(line, name))
      found = (pid_t)atoi(de->d_name);
    fclose(f);
  }
  closedir(dir);
  return found;
}
