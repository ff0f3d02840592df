/*
 * Formats each message once, for the Android log and, while it is on, the debug mirror, which
 * alone is enough to let a record through.
 */
#include "brim_log.h"

#include <stdarg.h>
#include <stdio.h>

#include "debug_mirror.h"

int brim_log_wanted(int prio, const char* tag) {
  return dbgMsg2FileEnabled() ||
         __android_log_is_loggable(prio, tag, ANDROID_LOG_VERBOSE);
}

void brim_log(int prio, const char* tag, const char* mirror_prefix,
              const char* fmt, ...) {
  int mirror = dbgMsg2FileEnabled();
  if (!mirror && !__android_log_is_loggable(prio, tag, ANDROID_LOG_VERBOSE))
    return;
  // Longer messages are cut to 4095 characters.
  char text[4096];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  __android_log_write(prio, tag, text);
  if (mirror) dbgMsg2File("%s%s", mirror_prefix, text);
}
