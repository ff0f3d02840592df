#include "fuzz_support.h"

#include <stdlib.h>
#include <string.h>

#include <android/log.h>

#include "scratch_root.h"

// The trusted application's log seam (production/prod_log.h); weak, so
// targets without the application link too.
typedef void (*prod_log_sink_fn)(const char* line);
void prod_log_set_sink(prod_log_sink_fn sink) __attribute__((weak));

namespace {

void drop_record(const struct __android_logger_data*, const char*) {}
void drop_line(const char*) {}

}  // namespace

void fuzz_quiet_logs(void) {
  const char* keep = getenv("PHONE_FUZZ_LOGS");
  if (keep != NULL && strcmp(keep, "1") == 0) return;
  // Debug records too: their formats are checked as they are formatted.
  __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
  __android_log_set_logger(drop_record);
  if (prod_log_set_sink != NULL) prod_log_set_sink(drop_line);
}

const ScratchRoot& fuzz_root(void) {
  // Never destroyed: libFuzzer may end the process from any thread.
  static ScratchRoot* root = new ScratchRoot();
  return *root;
}

uint8_t FuzzBytes::u8() {
  if (left_ == 0) return 0;
  left_--;
  return *p_++;
}

uint16_t FuzzBytes::u16() {
  uint16_t hi = u8();
  return (uint16_t)((hi << 8) | u8());
}

uint32_t FuzzBytes::u32() {
  uint32_t hi = u16();
  return (hi << 16) | u16();
}

int32_t FuzzBytes::range(int32_t lo, int32_t hi) {
  uint64_t span = (uint64_t)((int64_t)hi - lo) + 1;
  return (int32_t)(lo + (int64_t)(u32() % span));
}

std::string FuzzBytes::bytes(size_t n) {
  if (n > left_) n = left_;
  std::string out((const char*)p_, n);
  p_ += n;
  left_ -= n;
  return out;
}

std::string FuzzBytes::text(size_t max) {
  size_t n = u8();
  return bytes(n < max ? n : max);
}

std::string FuzzBytes::rest() {
  return bytes(left_);
}
