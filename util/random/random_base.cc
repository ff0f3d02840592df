/*
 * Turns raw draws of a generator into strings, ranges and fractions, and gathers seed material
 * from the running system. The range and fraction methods work on whole Rand32 or Rand64 words, so
 * each call moves the generator on even when the result is fixed. WeakSeed32 collects bytes
 * through WeakSeed, pads them with zeros and folds them into 32 bits with MixSeedBytes, which
 * relies on JenkinsMix.
 */
#include "util/random/random_base.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

#include "absl/base/internal/cycleclock.h"
#include "absl/time/clock.h"
#include "base/logging.h"

namespace {

// The CHECK texts name the type as uint32.
using uint32 = uint32_t;

// Counts WeakSeed calls in this process, so that two seeds taken within
// one cycle-counter tick still differ.
std::atomic<uint32_t> weak_seed_counter{0};

// Assembling the value from bytes gives the same result on every host byte order and needs no
// alignment of `p`.
uint32_t LoadLittleEndian32(const uint8_t* p) {
  uint8_t b[4];
  std::memcpy(b, p, sizeof b);
  return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) |
         (uint32_t{b[3]} << 24);
}

// Stores the `count` low bytes of `value`, lowest first.
void StoreLittleEndian(uint64_t value, uint8_t* p, int count) {
  for (int i = 0; i < count; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// The bytes can include zeros, so the result's size, not a terminator, marks its end.
std::string RandomBase::RandString(int desired_len) {
  CHECK(desired_len >= 0);
  std::string result;
  result.reserve(desired_len);
  for (int i = 0; i < desired_len; ++i) {
    result.push_back(static_cast<char>(Rand8()));
  }
  return result;
}

// Rejects the lowest 2^32 mod n draws, so that the count of accepted draws is a multiple of n. For
// n = 999999 the threshold is 971590, which leaves 4294 draws for each residue.
int32_t RandomBase::UnbiasedUniform(int32_t n) {
  CHECK_LE(0, n);
  const uint32_t range = static_cast<uint32_t>(n);
  if (range == 0) {
    Rand32();
    return 0;
  }
  // A power of two divides 2^32 evenly, so masking is already unbiased; the threshold formula
  // would give n here and reject draws needlessly.
  if ((range & (range - 1)) == 0)
    return static_cast<int32_t>(Rand32() & (range - 1));
  // Draws below the threshold would make the low residues more likely.
  const uint32_t threshold = (UINT32_MAX % range) + 1;
  uint32_t draw;
  do {
    draw = Rand32();
  } while (draw < threshold);
  return static_cast<int32_t>(draw % range);
}

uint64_t RandomBase::UnbiasedUniform64(uint64_t n) {
  if (n == 0) {
    Rand64();
    return 0;
  }
  if ((n & (n - 1)) == 0) return Rand64() & (n - 1);
  const uint64_t threshold = (UINT64_MAX % n) + 1;
  uint64_t draw;
  do {
    draw = Rand64();
  } while (draw < threshold);
  return draw % n;
}

// The fixed exponent bits make a float in [1, 2) whose 23 fraction bits are random; subtracting 1
// moves it to [0, 1).
float RandomBase::RandFloat() {
  const uint32_t bits = (Rand32() & 0x7fffffu) | 0x3f800000u;
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value - 1.0f;
}

double RandomBase::RandDouble() {
  const uint64_t high = (Rand32() & 0xfffffu) | 0x3ff00000u;
  const uint64_t low = Rand32();
  const uint64_t bits = (high << 32) | low;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value - 1.0;
}

int32_t RandomBase::Uniform(int32_t n) {
  // Drawn before the test for 0, so the stream advances equally for every n.
  const uint32_t draw = Rand32();
  if (n == 0) return 0;
  return static_cast<int32_t>(draw % static_cast<uint32_t>(n));
}

int RandomBase::WeakSeed(uint8_t* buffer, int length) {
  int position = 0;
  if (length >= 2) {
    const uint32_t count =
        weak_seed_counter.fetch_add(1, std::memory_order_relaxed);
    StoreLittleEndian(count, buffer, 2);
    position = 2;
  }
  // The cycle counter goes in whole or not at all. With length 9 it is skipped, and the time fills
  // the remaining seven bytes.
  if (position + 8 <= length) {
    const uint64_t cycles =
        static_cast<uint64_t>(absl::base_internal::CycleClock::Now());
    StoreLittleEndian(cycles, buffer + position, 8);
    position += 8;
  }
  if (position < length) {
    const uint64_t now = static_cast<uint64_t>(absl::GetCurrentTimeNanos());
    const int count = length - position < 8 ? length - position : 8;
    StoreLittleEndian(now, buffer + position, count);
    position += count;
  }
  if (position < length) {
    char* name = reinterpret_cast<char*>(buffer + position);
    const size_t room = static_cast<size_t>(length - position);
    // A name cut off at the end of the buffer need not end in a zero byte,
    // so its length is never looked for beyond the buffer.
    if (gethostname(name, room) == 0)
      position += static_cast<int>(strnlen(name, room));
  }
  return position;
}

uint32_t RandomBase::WeakSeed32() {
  uint8_t buffer[4096 + 3 * sizeof(uint32)];
  const int n = WeakSeed(buffer, 4096);
  const int remaining = static_cast<int>(sizeof(buffer)) - n;
  CHECK_GT(remaining, 3 * sizeof(uint32));
  std::memset(buffer + n, 0, 3 * sizeof(uint32));
  return random_internal::MixSeedBytes(buffer, n);
}

namespace random_internal {

// The subtractions wrap modulo 2^32, and each step uses results of the ones before, so their order
// is part of the function. Three zeros stay zeros.
void JenkinsMix(uint32_t& a, uint32_t& b, uint32_t& c) {
  a -= b;
  a -= c;
  a ^= c >> 13;
  b -= c;
  b -= a;
  b ^= a << 8;
  c -= a;
  c -= b;
  c ^= b >> 13;
  a -= b;
  a -= c;
  a ^= c >> 12;
  b -= c;
  b -= a;
  b ^= a << 16;
  c -= a;
  c -= b;
  c ^= b >> 5;
  a -= b;
  a -= c;
  a ^= c >> 3;
  b -= c;
  b -= a;
  b ^= a << 10;
  c -= a;
  c -= b;
  c ^= b >> 15;
}

uint32_t MixSeedBytes(const uint8_t* buffer, int n) {
  uint32_t a = LoadLittleEndian32(buffer);
  uint32_t b = LoadLittleEndian32(buffer + 4);
  uint32_t c = 0;
  // Each round mixes, then adds the next 12 bytes. For n = 30 it runs at i = 0 and 12, and the
  // second round reads bytes 20 to 31, the last two from the zero padding.
  for (int i = 0; i + 8 < n; i += 12) {
    JenkinsMix(a, b, c);
    a += LoadLittleEndian32(buffer + i + 8);
    b += LoadLittleEndian32(buffer + i + 12);
    c += LoadLittleEndian32(buffer + i + 16);
  }
  // Adding the length separates inputs that differ only in trailing zero bytes.
  c += static_cast<uint32_t>(n);
  JenkinsMix(a, b, c);
  return c;
}

}  // namespace random_internal
