// Scaling of the product's long waits.
#include "platform/wait_time.h"

#include <stdlib.h>

#include <atomic>

namespace {

std::atomic<double> g_test_scale{0.0};

double env_scale() {
  // Read once per process. The whole text must be a positive number: "0.5x" leaves "x" unparsed
  // and so gives 1.0.
  static const double scale = [] {
    const char* s = getenv("PHONE_TIME_SCALE");
    char* end = NULL;
    double v = s != NULL ? strtod(s, &end) : 0.0;
    return s != NULL && end != s && *end == '\0' && v > 0.0 ? v : 1.0;
  }();
  return scale;
}

// A positive wait never shrinks to 0: 5 at scale 0.1 is 0.5, returned as 1.
long scaled(long value) {
  if (value <= 0) return value;
  double v = (double)value * phone_time_scale();
  return v < 1.0 ? 1 : (long)v;
}

}  // namespace

double phone_time_scale(void) {
  double s = g_test_scale.load();
  return s > 0.0 ? s : env_scale();
}

void phone_time_set_scale(double scale) {
  g_test_scale.store(scale > 0.0 ? scale : 0.0);
}

long phone_wait_ms(long ms) {
  return scaled(ms);
}
long phone_wait_us(long us) {
  return scaled(us);
}
long phone_wait_s_ms(long s) {
  // Converting before scaling keeps short waits precise: 1 s at 0.01 gives 10 ms.
  return scaled(s * 1000);
}
