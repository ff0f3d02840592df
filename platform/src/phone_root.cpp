// The phone root: where "/" of the simulated phone lies on the host.
#include "platform/phone_root.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "log_level.h"
#include "path_ring.h"

namespace {

// Written once at start-up (phone_root_init / phone_root_use), read after.
char g_root[PATH_MAX];
size_t g_root_len;

bool under_root(const char* path) {
  return g_root_len > 0 && strncmp(path, g_root, g_root_len) == 0 &&
         (path[g_root_len] == '/' || path[g_root_len] == '\0');
}

}  // namespace

int phone_root_use(const char* dir) {
  if (dir == NULL || dir[0] != '/') return -1;
  size_t len = strlen(dir);
  while (len > 1 && dir[len - 1] == '/') len--;
  if (len >= sizeof(g_root) || len == 1)  // "/" itself is never a phone root
    return -1;
  memcpy(g_root, dir, len);
  g_root[len] = '\0';
  g_root_len = len;
  return 0;
}

void phone_root_init(const char* program) {
  const char* env = getenv("PHONE_ROOT");
  char resolved[PATH_MAX];
  if (env == NULL || env[0] == '\0') {
    fprintf(stderr,
            "%s: PHONE_ROOT is not set; set it to the simulated phone's root "
            "folder "
            "(sim/lay-out-phone.sh makes one)\n",
            program);
    exit(2);
  }
  // Each refusal names its own reason: a check that is not a system call
  // leaves errno as it was.
  const char* reason = NULL;
  if (realpath(env, resolved) == NULL)
    reason = strerror(errno);
  else if (strcmp(resolved, "/") == 0)
    reason = "it is the host's own root folder";
  else if (phone_root_use(resolved) != 0)
    reason = strerror(ENAMETOOLONG);
  else if (chdir(resolved) != 0)
    reason = strerror(errno);
  if (reason != NULL) {
    fprintf(stderr, "%s: PHONE_ROOT %s is not a usable folder: %s\n", program,
            env, reason);
    exit(2);
  }
  phone_log_level_init();
}

void phone_root_init_laid_out(const char* program) {
  phone_root_init(program);
  struct stat host, marker;
  if (lstat("host", &host) != 0 || !S_ISDIR(host.st_mode) ||
      lstat("host/phone-root", &marker) != 0 || !S_ISREG(marker.st_mode)) {
    fprintf(stderr,
            "%s: PHONE_ROOT %s is not a phone root (it has no host/phone-root);"
            " sim/lay-out-phone.sh lays one out in a missing or empty folder\n",
            program, getenv("PHONE_ROOT"));
    exit(2);
  }
}

const char* phone_root(void) {
  return g_root;
}

int phone_path_r(const char* path, char* out, size_t outlen) {
  int n;
  if (g_root_len == 0 && path[0] == '/') {
    // No root yet: never let a phone path reach the host's own files.
    if (outlen > 0) out[0] = '\0';
    errno = ENOENT;
    return -1;
  }
  if (path[0] != '/' || under_root(path))
    n = snprintf(out, outlen, "%s", path);
  else
    n = snprintf(out, outlen, "%s%s", g_root, path);
  if (n < 0 || (size_t)n >= outlen) {
    if (outlen > 0) out[0] = '\0';
    errno = ENAMETOOLONG;
    return -1;
  }
  return 0;
}

const char* phone_path(const char* path) {
  if (path == NULL) return NULL;
  char* slot = path_ring_next();
  phone_path_r(path, slot, PATH_RING_SIZE);
  return slot;
}

int phone_is_plain_name(const char* name) {
  if (name == NULL || name[0] == '\0' || strchr(name, '/') != NULL) return 0;
  return strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}
