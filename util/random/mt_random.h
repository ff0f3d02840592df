// The Mersenne-Twister generator (MT19937 cycle and tempering) behind the
// engine's random source. Its seeding uses the multiplier 1664525, so a seed
// does not give the reference MT19937 stream of that seed.
#ifndef UTIL_RANDOM_MT_RANDOM_H_
#define UTIL_RANDOM_MT_RANDOM_H_

#include <cstdint>

#include "util/random/random_base.h"

class MTRandom : public RandomBase {
 public:
  static constexpr int kStateSize = 624;

  // A generator seeded with `seed`; the first draw regenerates the state.
  explicit MTRandom(uint32_t seed);

  // A copy of this generator, owned by the caller.
  MTRandom* Clone() const override;
  // The bytes of one Rand32, lowest first, one per call.
  uint8_t Rand8() override;
  // Two Rand8 draws, the first in the high byte.
  uint16_t Rand16() override;
  uint32_t Rand32() override;
  // Two Rand32 draws, the first in the high word.
  uint64_t Rand64() override;

  // Replaces the state with `state` and regenerates it before the next
  // draw, as after seeding. For tests that compare against other seedings.
  void SetStateForTesting(const uint32_t (&state)[kStateSize]);

 private:
  MTRandom(const MTRandom& other);

  // Seeds the state; leaves the count of cached bytes as it is.
  void InitSeed(uint32_t seed);
  // Regenerates all words of the state and restarts at its first word.
  void Cycle();

  int32_t bytes_left_;  // bytes of byte_cache_ not yet handed out by Rand8
  int32_t index_;  // next word of state_ to temper; kStateSize: cycle first
  uint32_t byte_cache_;
  uint32_t state_[kStateSize];
};

#endif  // UTIL_RANDOM_MT_RANDOM_H_
