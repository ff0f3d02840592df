// Log lines of the trusted application; see prod_log.h.
#include "prod_log.h"

#include <stdarg.h>
#include <stdio.h>

namespace {
prod_log_sink_fn g_sink;
}

void prod_log(const char* tag, int line, const char* fmt, ...) {
  char text[512];
  int n = snprintf(text, sizeof(text), "%s: %d: ", tag, line);
  // A prefix that failed or did not fit is dropped and the text starts at the buffer's beginning;
  // this also keeps the remaining size below from wrapping.
  if (n < 0 || (size_t)n >= sizeof(text)) n = 0;
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text + n, sizeof(text) - n, fmt, ap);
  va_end(ap);
  if (g_sink)
    g_sink(text);
  else
    fprintf(stderr, "%s\n", text);
}

void prod_log_set_sink(prod_log_sink_fn sink) {
  g_sink = sink;
}
