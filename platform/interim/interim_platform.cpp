// Interim platform base: phone root, path mapping, file-backed properties and
// wait scaling, enough for the display and input modules until the platform
// base lands.
#include <cutils/properties.h>
#include <platform/phone_root.h>
#include <platform/wait_time.h>

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char s_root[PATH_MAX];
// Zero means no override, which leaves the choice to the environment.
static double s_scale;

void phone_root_init(const char *program) {
  const char *env = getenv("PHONE_ROOT");
  char resolved[PATH_MAX];
  // The tests run left to right: realpath must fill `resolved` before chdir uses it.
  if (env == NULL || env[0] == '\0' || realpath(env, resolved) == NULL || chdir(resolved) != 0) {
    fprintf(stderr, "%s: PHONE_ROOT must name the simulated phone's root folder\n", program);
    exit(2);
  }
  snprintf(s_root, sizeof s_root, "%s", resolved);
}

int phone_root_use(const char *dir) {
  if (dir == NULL || dir[0] != '/') return -1;
  snprintf(s_root, sizeof s_root, "%s", dir);
  // Trailing slashes must go because phone_path_r looks for a separator right after the root; with
  // "/tmp/r/" stored, "/tmp/r/dev" would be mapped a second time.
  size_t n = strlen(s_root);
  while (n > 1 && s_root[n - 1] == '/') s_root[--n] = '\0';
  return 0;
}

const char *phone_root(void) { return s_root; }

int phone_path_r(const char *path, char *out, size_t outlen) {
  size_t rl = strlen(s_root);
  int n;
  // The character after the prefix must end the path or be a slash. With root "/tmp/r",
  // "/tmp/r/dev" is left alone while "/tmp/r2" becomes "/tmp/r/tmp/r2".
  if (path[0] != '/' || (rl > 0 && strncmp(path, s_root, rl) == 0 && (path[rl] == '/' || path[rl] == '\0')))
    n = snprintf(out, outlen, "%s", path);
  else
    n = snprintf(out, outlen, "%s%s", s_root, path);
  // snprintf returns the length it needed, so a result equal to outlen already means the
  // terminator did not fit and the path was cut.
  if (n < 0 || (size_t)n >= outlen) {
    if (outlen) out[0] = '\0';
    errno = ENAMETOOLONG;
    return -1;
  }
  return 0;
}

const char *phone_path(const char *path) {
  static thread_local char ring[8][PATH_MAX];
  static thread_local int next;
  if (path == NULL) return NULL;
  char *out = ring[next];
  next = (next + 1) % 8;
  // The result can be ignored: on failure the buffer holds "" and errno is set.
  phone_path_r(path, out, PATH_MAX);
  return out;
}

int phone_is_plain_name(const char *name) {
  return name && name[0] && !strchr(name, '/') && strcmp(name, ".") && strcmp(name, "..");
}

int property_get(const char *key, char *value, const char *default_value) {
  FILE *f = fopen(phone_path("/host/properties"), "r");
  char line[256];
  size_t kl = strlen(key);
  int found = 0;
  if (f) {
    // The last line of a key wins, so appended settings replace older ones.
    while (fgets(line, sizeof line, f)) {
      // Requiring '=' right after the key keeps "ro.a" from matching a line such as "ro.ab=1".
      if (strncmp(line, key, kl) == 0 && line[kl] == '=') {
        char *v = line + kl + 1;
        // strcspn stops at the end of the string when there is no newline, so an unterminated last
        // line works too.
        v[strcspn(v, "\n")] = '\0';
        snprintf(value, PROPERTY_VALUE_MAX, "%s", v);
        found = 1;
      }
    }
    fclose(f);
  }
  if (!found) snprintf(value, PROPERTY_VALUE_MAX, "%s", default_value ? default_value : "");
  return (int)strlen(value);
}

int property_set(const char *key, const char *value) {
  // Appends; property_get takes the last line of a key.
  FILE *f = fopen(phone_path("/host/properties"), "a");
  if (!f) return -1;
  fprintf(f, "%s=%s\n", key, value ? value : "");
  fclose(f);
  return 0;
}

double phone_time_scale(void) {
  if (s_scale > 0) return s_scale;
  const char *e = getenv("PHONE_TIME_SCALE");
  // atof gives 0 for text that is not a number, which then falls back to 1.0 like an unset
  // variable.
  double v = e ? atof(e) : 0;
  return v > 0 ? v : 1.0;
}
void phone_time_set_scale(double scale) { s_scale = scale > 0 ? scale : 0; }
long phone_wait_ms(long ms) {
  // Zero and negative waits pass through unscaled, so a caller's -1 stays -1.
  if (ms <= 0) return ms;
  long v = (long)(ms * phone_time_scale());
  // The cast drops the fraction: at scale 0.01 a wait of 20 becomes 0.2, then 0, and is raised to
  // 1 so that it remains a wait.
  return v < 1 ? 1 : v;
}
long phone_wait_us(long us) {
  if (us <= 0) return us;
  long v = (long)(us * phone_time_scale());
  return v < 1 ? 1 : v;
}
// Converting before scaling keeps short waits precise: 1 s at 0.01 gives 10 ms.
long phone_wait_s_ms(long s) { return phone_wait_ms(s * 1000); }
