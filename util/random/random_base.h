// The engine's abstract random source and its weak seed.
//
// RandomBase leaves the raw draws (Rand8 .. Rand64) and Clone to a
// generator and builds strings, ranges and floating-point values on top of
// Rand8, Rand32 and Rand64. The numbers are not meant for anything secret.
#ifndef UTIL_RANDOM_RANDOM_BASE_H_
#define UTIL_RANDOM_RANDOM_BASE_H_

#include <cstdint>
#include <string>

class RandomBase {
 public:
  RandomBase() = default;
  RandomBase(const RandomBase&) = delete;
  RandomBase& operator=(const RandomBase&) = delete;
  virtual ~RandomBase() = default;

  // A new generator in the same state as this one; the caller owns it.
  virtual RandomBase* Clone() const = 0;
  // Uniformly distributed raw draws of 8, 16, 32 and 64 bits.
  virtual uint8_t Rand8() = 0;
  virtual uint16_t Rand16() = 0;
  virtual uint32_t Rand32() = 0;
  virtual uint64_t Rand64() = 0;

  // A string of `length` bytes, each from Rand8. A negative length fails the
  // CHECK "desired_len >= 0".
  virtual std::string RandString(int length);
  // A value in [0, n) without modulo bias; 0 for n == 0 (one draw is still
  // made). A negative n fails the CHECK "0 <= n".
  virtual int32_t UnbiasedUniform(int32_t n);
  // The same over 64 bits.
  virtual uint64_t UnbiasedUniform64(uint64_t n);
  // A value in [0, 1) from the 23 low bits of one Rand32.
  virtual float RandFloat();
  // A value in [0, 1) from 20 bits of one Rand32 and all of a second one.
  virtual double RandDouble();
  // Rand32 modulo n (biased); 0 when n is 0. One draw either way. n is read
  // as an unsigned 32-bit number.
  virtual int32_t Uniform(int32_t n);

  // A 32-bit seed mixed from WeakSeed's bytes. Weak: guessable by anyone who
  // knows the host, the time and the cycle counter.
  static uint32_t WeakSeed32();
  // Fills up to `length` bytes of `buffer` with seed material (a process
  // counter, the cycle counter, the time in nanoseconds, the host name, in
  // that order, as far as each fits) and returns how many it wrote.
  static int WeakSeed(uint8_t* buffer, int length);
};

namespace random_internal {

// Bob Jenkins' 96-bit mix, applied in place.
void JenkinsMix(uint32_t& a, uint32_t& b, uint32_t& c);

// The mixing step of WeakSeed32 over `n` written bytes of `buffer`. The
// buffer must hold n + 12 bytes, the 12 after the written ones zero.
uint32_t MixSeedBytes(const uint8_t* buffer, int n);

}  // namespace random_internal

#endif  // UTIL_RANDOM_RANDOM_BASE_H_
