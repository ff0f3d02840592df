// Support shared by the libFuzzer targets: quiet logs, a phone root for the
// whole fuzzing process, and a cursor over the input's bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

class ScratchRoot;

// Drops every Android log record and every line of the trusted application's
// log (they are still formatted, so a bad format argument is still found).
// PHONE_FUZZ_LOGS=1 in the environment keeps them, to follow one input.
void fuzz_quiet_logs(void);

// A scratch phone root made on first use and kept for the process; the
// fuzzing command points TMPDIR at a folder of the build tree and removes it
// after the run.
const ScratchRoot& fuzz_root(void);

// Takes the input apart front to back; once it runs dry every call returns
// zeros or empty texts, so a target never reads past the input.
class FuzzBytes {
 public:
  FuzzBytes(const uint8_t* data, size_t size) : p_(data), left_(size) {}

  size_t left() const { return left_; }
  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  int32_t i32() { return (int32_t)u32(); }
  // A value in [lo, hi] (lo <= hi).
  int32_t range(int32_t lo, int32_t hi);
  bool flag() { return (u8() & 1) != 0; }
  // The next `n` bytes (fewer when the input ends first).
  std::string bytes(size_t n);
  // A length byte, then that many bytes, at most `max`.
  std::string text(size_t max);
  // Everything that is left.
  std::string rest();

 private:
  const uint8_t* p_;
  size_t left_;
};
