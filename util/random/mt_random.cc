/*
 * Produces random numbers from a 624-word state. Seeding puts the index past the last word, so the
 * next Rand32 first runs Cycle to renew the state in place, then tempers one word per call. Rand64
 * joins two such words, while Rand8 and Rand16 take bytes from a separately cached word.
 */
#include "util/random/mt_random.h"

#include <cstring>

namespace {

constexpr int kShift = 397;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7fffffffu;
constexpr uint32_t kMatrix[2] = {0u, 0x9908b0dfu};

uint32_t Twist(uint32_t current, uint32_t next, uint32_t shifted) {
  const uint32_t y = (current & kUpperMask) | (next & kLowerMask);
  return shifted ^ (y >> 1) ^ kMatrix[next & 1u];
}

}  // namespace

MTRandom::MTRandom(uint32_t seed) : bytes_left_(0), index_(0), byte_cache_(0) {
  std::memset(state_, 0, sizeof state_);
  InitSeed(seed);
}

MTRandom::MTRandom(const MTRandom& other)
    : RandomBase(),
      bytes_left_(other.bytes_left_),
      index_(other.index_),
      byte_cache_(other.byte_cache_) {
  std::memcpy(state_, other.state_, sizeof state_);
}

MTRandom* MTRandom::Clone() const {
  return new MTRandom(*this);
}

void MTRandom::InitSeed(uint32_t seed) {
  byte_cache_ = 0;
  state_[0] = seed;
  // Adding i keeps seed 0 from leaving the state all zero: its second word becomes 1.
  for (int i = 1; i < kStateSize; ++i) {
    const uint32_t previous = state_[i - 1];
    state_[i] =
        1664525u * (previous ^ (previous >> 30)) + static_cast<uint32_t>(i);
  }
  index_ = kStateSize;
}

void MTRandom::SetStateForTesting(const uint32_t (&state)[kStateSize]) {
  std::memcpy(state_, state, sizeof state_);
  index_ = kStateSize;
}

void MTRandom::Cycle() {
  int k = 0;
  for (; k < kStateSize - kShift; ++k) {
    state_[k] = Twist(state_[k], state_[k + 1], state_[k + kShift]);
  }
  // From k = 227 on, k + 397 would pass the end, so the index wraps to words this pass has already
  // renewed; the ascending order matters.
  for (; k < kStateSize - 1; ++k) {
    state_[k] =
        Twist(state_[k], state_[k + 1], state_[k + kShift - kStateSize]);
  }
  state_[kStateSize - 1] =
      Twist(state_[kStateSize - 1], state_[0], state_[kShift - 1]);
  index_ = 0;
}

uint32_t MTRandom::Rand32() {
  if (index_ >= kStateSize) Cycle();
  uint32_t y = state_[index_++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= y >> 18;
  return y;
}

// A cached word 0x44332211 yields 0x11, 0x22, 0x33, 0x44. Rand32 calls in between leave the cache
// alone.
uint8_t MTRandom::Rand8() {
  if (bytes_left_ == 0) {
    byte_cache_ = Rand32();
    bytes_left_ = 3;
  } else {
    byte_cache_ >>= 8;
    --bytes_left_;
  }
  return static_cast<uint8_t>(byte_cache_);
}

uint16_t MTRandom::Rand16() {
  // Separate statements fix the order of the two draws.
  const uint16_t high = Rand8();
  const uint16_t low = Rand8();
  return static_cast<uint16_t>((high << 8) | low);
}

uint64_t MTRandom::Rand64() {
  const uint64_t high = Rand32();
  const uint64_t low = Rand32();
  return (high << 32) | low;
}
