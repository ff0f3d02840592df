// Interim stand-in of the platform base's phone-root and file-creation calls,
// built only while the phone_platform target does not exist yet.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_create.h"
#include "platform/phone_root.h"
#include "platform/wait_time.h"

namespace {
// Empty until a root is set; until then phone_path_r adds no prefix.
char g_root[PATH_MAX];
// Each thread rotates through its own eight buffers, so a result of phone_path stays intact until
// that thread's eighth later call.
thread_local char g_ring[8][PATH_MAX];
thread_local int g_next;
double g_scale = 0;
}  // namespace

void phone_root_init(const char *program) {
  const char *env = getenv("PHONE_ROOT");
  char real[PATH_MAX];
  // The resolved root is what phone_path_r compares prefixes with; chdir makes relative paths,
  // which that function leaves alone, start there too.
  if (!env || !*env || !realpath(env, real) || chdir(real) != 0) {
    fprintf(stderr, "%s: PHONE_ROOT must name the simulated phone's root folder\n", program);
    exit(2);
  }
  snprintf(g_root, sizeof(g_root), "%s", real);
}

int phone_root_use(const char *dir) {
  if (!dir || dir[0] != '/') return -1;
  snprintf(g_root, sizeof(g_root), "%s", dir);
  size_t n = strlen(g_root);
  while (n > 1 && g_root[n - 1] == '/') g_root[--n] = '\0';
  return 0;
}

const char *phone_root(void) { return g_root; }

// A path already under the root is kept, so translating twice is harmless. With root /tmp/p,
// /tmp/p/dev stays as it is, but /tmp/pq becomes /tmp/p/tmp/pq, because the match must end at a
// slash or the path's end.
int phone_path_r(const char *path, char *out, size_t outlen) {
  size_t rl = strlen(g_root);
  int n;
  if (path[0] != '/' || (rl && strncmp(path, g_root, rl) == 0 && (path[rl] == '/' || !path[rl])))
    n = snprintf(out, outlen, "%s", path);
  else
    n = snprintf(out, outlen, "%s%s", g_root, path);
  if (n < 0 || (size_t)n >= outlen) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return 0;
}

const char *phone_path(const char *path) {
  if (!path) return nullptr;
  char *buf = g_ring[g_next];
  g_next = (g_next + 1) % 8;
  // An overlong path becomes an empty string, which open and mkdir reject, instead of a cut path
  // that names something else.
  if (phone_path_r(path, buf, PATH_MAX) != 0) buf[0] = '\0';
  return buf;
}

int phone_is_plain_name(const char *name) {
  return name && *name && !strchr(name, '/') && strcmp(name, ".") && strcmp(name, "..");
}

int phone_create_file(const char *path, int flags, mode_t mode) {
  int fd = open(phone_path(path), flags | O_CREAT | O_CLOEXEC, mode);
  // The umask narrows the mode given to open, and an existing file keeps its old mode, so it is
  // set again.
  if (fd >= 0) fchmod(fd, mode);
  return fd;
}

FILE *phone_fopen_mode(const char *path, const char *fmode, mode_t mode) {
  int flags = O_RDWR;
  // fdopen does not truncate, so O_TRUNC has to be given at the open.
  if (fmode[0] == 'w') flags = (strchr(fmode, '+') ? O_RDWR : O_WRONLY) | O_TRUNC;
  if (fmode[0] == 'a') flags = (strchr(fmode, '+') ? O_RDWR : O_WRONLY) | O_APPEND;
  int fd = phone_create_file(path, flags, mode);
  if (fd < 0) return nullptr;
  FILE *f = fdopen(fd, fmode);
  if (!f) close(fd);
  return f;
}

int phone_mkdir_mode(const char *path, mode_t mode) {
  const char *p = phone_path(path);
  if (mkdir(p, mode) != 0 && errno != EEXIST) return -1;
  return chmod(p, mode);
}

long phone_wait_ms(long ms) {
  double s = g_scale > 0 ? g_scale : (getenv("PHONE_TIME_SCALE") ? atof(getenv("PHONE_TIME_SCALE")) : 1);
  if (s <= 0) s = 1;
  long v = (long)(ms * s);
  // 5 at scale 0.1 is cut to 0 and raised to 1, so a positive wait never turns into none; 0 stays
  // 0.
  return ms > 0 && v < 1 ? 1 : v;
}
long phone_wait_us(long us) { return phone_wait_ms(us); }
long phone_wait_s_ms(long s) { return phone_wait_ms(s * 1000); }
void phone_time_set_scale(double scale) { g_scale = scale; }
double phone_time_scale(void) { return g_scale > 0 ? g_scale : 1; }
