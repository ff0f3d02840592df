// MTRandom against golden values computed by golden_values.py, the derived
// draws of RandomBase over scripted raw draws, and the weak seed's layout.
#include <unistd.h>

#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "util/random/mt_random.h"
#include "util/random/random_base.h"

namespace {

// Pins the stream to fixed numbers, so a change to seeding, cycle or tempering shows up here. A
// thousand draws are enough to cross from the first regeneration into the second.
TEST(MTRandomTest, Seed5489GivesItsOwnStreamNotTheReferenceOne) {
  MTRandom random(5489);
  std::vector<uint32_t> draws;
  for (int i = 0; i < 1000; ++i) draws.push_back(random.Rand32());
  const std::vector<uint32_t> first = {458668616u, 2501616535u, 2204457650u,
                                       3264765930u, 1993203691u};
  EXPECT_EQ(std::vector<uint32_t>(draws.begin(), draws.begin() + 5), first);
  // Draws 624 to 626 come from the second regeneration of the state.
  EXPECT_EQ(draws[623], 2297279621u);
  // One regeneration serves 624 draws, so index 624 holds the first word of the second one.
  EXPECT_EQ(draws[624], 2271716425u);
  EXPECT_EQ(draws[625], 3745134366u);
  EXPECT_EQ(draws[999], 598452032u);

  // The standard engine seeds with another multiplier, so the streams already part at the first
  // draw.
  std::mt19937 reference(5489);
  EXPECT_NE(draws[0], reference());
}

// Separates the cycle and tempering from the seeding: with a state filled by the reference
// recurrence, the output must equal std::mt19937. The 2000 draws take four regenerations, so words
// derived from an already regenerated state are compared too.
TEST(MTRandomTest, ReferenceSeededStateGivesTheReferenceStream) {
  for (uint32_t seed : {0u, 5489u, 0xdeadbeefu}) {
    uint32_t state[MTRandom::kStateSize];
    state[0] = seed;
    for (int i = 1; i < MTRandom::kStateSize; ++i) {
      state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + i;
    }
    // This seed has no effect on the draws, since the whole state is replaced before the first
    // one.
    MTRandom random(1);
    random.SetStateForTesting(state);
    std::mt19937 reference(seed);
    for (int i = 0; i < 2000; ++i) {
      ASSERT_EQ(random.Rand32(), reference())
          << "seed " << seed << " draw " << i;
    }
  }
}

// Each generator starts from the same seed, so the words drawn first predict what the narrower and
// wider draws of the others must return.
TEST(MTRandomTest, ByteAndWideDrawsComposeFromRand32) {
  MTRandom words(42);
  const uint32_t w1 = words.Rand32(), w2 = words.Rand32(), w3 = words.Rand32(),
                 w4 = words.Rand32();

  MTRandom bytes(42);
  for (int shift = 0; shift < 32; shift += 8) {
    EXPECT_EQ(bytes.Rand8(), static_cast<uint8_t>(w1 >> shift));
  }
  // The fifth byte starts a new word.
  EXPECT_EQ(bytes.Rand8(), static_cast<uint8_t>(w2));

  MTRandom halves(42);
  // The first byte drawn is the lowest of the word but lands in the high half: a word 0x44332211
  // would give 0x1122.
  EXPECT_EQ(halves.Rand16(),
            static_cast<uint16_t>(((w1 & 0xff) << 8) | ((w1 >> 8) & 0xff)));

  MTRandom wide(42);
  EXPECT_EQ(wide.Rand64(), (uint64_t{w1} << 32) | w2);
  EXPECT_EQ(wide.Rand64(), (uint64_t{w3} << 32) | w4);
}

// The single Rand8 leaves three bytes cached, and the 700 further words carry the generator into
// its second regeneration, so the copy is taken with both the cache and the index in mid-use.
TEST(MTRandomTest, CloneContinuesTheSameStream) {
  MTRandom random(7);
  random.Rand8();
  for (int i = 0; i < 700; ++i) random.Rand32();
  std::unique_ptr<RandomBase> copy(random.Clone());
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(copy->Rand32(), random.Rand32());
  // Nine bytes use up the three cached ones and then six from two new words, which checks the
  // copied cache as well as the refill.
  for (int i = 0; i < 9; ++i) ASSERT_EQ(copy->Rand8(), random.Rand8());
}

// Returns the Rand32 values it was given, in order; Rand8 and Rand64 are
// built from them the way MTRandom builds them.
class ScriptedRandom : public RandomBase {
 public:
  explicit ScriptedRandom(std::vector<uint32_t> draws)
      : draws_(draws.begin(), draws.end()) {}
  // No test clones a scripted generator, so there is no copy to hand out.
  RandomBase* Clone() const override { return nullptr; }
  // Every byte uses up a whole scripted word and keeps its low eight bits, so a script needs one
  // word per byte.
  uint8_t Rand8() override { return static_cast<uint8_t>(Rand32()); }
  uint16_t Rand16() override { return static_cast<uint16_t>(Rand32()); }
  uint32_t Rand32() override {
    if (draws_.empty()) {
      ADD_FAILURE() << "more draws than scripted";
      return 0;
    }
    const uint32_t draw = draws_.front();
    draws_.pop_front();
    ++used_;
    return draw;
  }
  uint64_t Rand64() override {
    // Drawn in a statement of its own, so that the first scripted word is surely the high one.
    const uint64_t high = Rand32();
    return (high << 32) | Rand32();
  }
  int used() const { return used_; }

 private:
  std::deque<uint32_t> draws_;
  // Counts 32-bit words, so one Rand64 adds two.
  int used_ = 0;
};

// One call of UnbiasedUniform: `draws` is the script, and `draws_used` tells how many words were
// taken, which reveals rejected draws that the result alone would not show.
struct UniformCase {
  const char* what;
  int32_t n;
  std::vector<uint32_t> draws;
  int32_t expected;
  int draws_used;
};

// The cases sit on the edge of rejection. For 999999 the draw 971589 is refused and 971590
// accepted; for 0x7fffffff the threshold is 2, and 0x80000001 leaves the remainder 2.
TEST(RandomBaseTest, UnbiasedUniformRejectsTheBiasedLowDraws) {
  const UniformCase cases[] = {
      {"zero still draws once", 0, {12345}, 0, 1},
      {"power of two masks", 8, {0xfffffffdu}, 5, 1},
      {"one is a power of two", 1, {0xffffffffu}, 0, 1},
      {"threshold of 999999 is 971590",
       999999,
       {0, 971589, 971590},
       971590 % 999999,
       3},
      {"largest draw accepted",
       999999,
       {0xffffffffu},
       static_cast<int32_t>(0xffffffffu % 999999u),
       1},
      {"three: threshold 1", 3, {0, 1}, 1, 2},
      {"largest int: threshold 2", 0x7fffffff, {0, 1, 0x80000001u}, 2, 3},
  };
  for (const UniformCase& c : cases) {
    ScriptedRandom random(c.draws);
    EXPECT_EQ(random.UnbiasedUniform(c.n), c.expected) << c.what;
    EXPECT_EQ(random.used(), c.draws_used) << c.what;
  }
}

TEST(RandomBaseTest, UnbiasedUniform64) {
  {
    ScriptedRandom random({1, 2});
    EXPECT_EQ(random.UnbiasedUniform64(0), 0u);
    EXPECT_EQ(random.used(), 2);
  }
  {
    // 2^40 is a power of two, so the result is the low 40 bits of the single 64-bit draw, here all
    // ones.
    ScriptedRandom random({0xffffffffu, 0xffffffffu});
    EXPECT_EQ(random.UnbiasedUniform64(uint64_t{1} << 40),
              (uint64_t{1} << 40) - 1);
  }
  {
    // 2^64 mod 3 is 1: the draw 0 is rejected, the draw 1 accepted.
    ScriptedRandom random({0, 0, 0, 1});
    EXPECT_EQ(random.UnbiasedUniform64(3), 1u);
    // Four words are two 64-bit draws: the rejected one and the accepted one.
    EXPECT_EQ(random.used(), 4);
  }
}

TEST(RandomBaseTest, UniformIsPlainModulo) {
  ScriptedRandom random({10, 10});
  // The first scripted 10 is consumed although the result is fixed at 0; the second gives 10 mod 4
  // = 2.
  EXPECT_EQ(random.Uniform(0), 0);
  EXPECT_EQ(random.Uniform(4), 2);
  EXPECT_EQ(random.used(), 2);
}

TEST(RandomBaseTest, FloatAndDoubleStayBelowOne) {
  {
    // All-ones words give the largest fractions and zero words the smallest. Each float takes one
    // word and each double two, so the six words serve four calls.
    ScriptedRandom random({0xffffffffu, 0, 0xffffffffu, 0xffffffffu, 0, 0});
    EXPECT_EQ(random.RandFloat(), 1.0f - 0x1p-23f);
    EXPECT_EQ(random.RandFloat(), 0.0f);
    EXPECT_EQ(random.RandDouble(), 1.0 - 0x1p-52);
    EXPECT_EQ(random.RandDouble(), 0.0);
  }
  {
    // Only the 20 low bits of the first word count.
    ScriptedRandom random({0xfff00000u, 1});
    // The masked high word is 0, and the low word 1 sets just the last fraction bit, worth 2^-52.
    EXPECT_EQ(random.RandDouble(), 0x1p-52);
  }
}

TEST(RandomBaseTest, RandStringTakesOneByteDrawPerCharacter) {
  // The third word exceeds a byte, which shows that only its low eight bits reach the string.
  ScriptedRandom random({'a', 'b', 0x100 + 'c'});
  EXPECT_EQ(random.RandString(3), "abc");
  EXPECT_EQ(random.RandString(0), "");
}

TEST(RandomBaseDeathTest, NegativeArgumentsFailTheirChecks) {
  MTRandom random(1);
  EXPECT_DEATH(random.UnbiasedUniform(-1), "Check failed: 0 <= n");
  EXPECT_DEATH(random.RandString(-1), "Check failed: desired_len >= 0");
}

// The expected counts follow the layout: 2 counter bytes, 8 of the cycle counter, 8 of the time,
// then the host name. Length 11 leaves room for a single time byte, and 18 for no part of the
// name.
TEST(WeakSeedTest, FieldsFollowTheRoomThereIs) {
  struct Case {
    int length;
    int expected;
  };
  char host[256] = {};
  // Passing one byte less than the zeroed array keeps a terminator in place for strlen.
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const int host_length = static_cast<int>(strlen(host));
  const Case cases[] = {{0, 0},
                        {1, 1},
                        {2, 2},
                        {10, 10},
                        {11, 11},
                        {18, 18},
                        {4096, 18 + host_length}};
  for (const Case& c : cases) {
    // Exactly `length` bytes, so that the address sanitizer sees any
    // access past the end.
    std::vector<uint8_t> buffer(c.length > 0 ? c.length : 1);
    EXPECT_EQ(RandomBase::WeakSeed(buffer.data(), c.length), c.expected)
        << c.length;
    if (c.length == 4096) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(&buffer[18]), host_length),
                host);
    }
  }
}

// Gives the name from one byte up to its full length without a terminator. The count may stay at
// 18, because gethostname may report a cut name as a failure, but it must not exceed the buffer.
TEST(WeakSeedTest, TruncatedHostNameStaysInsideTheBuffer) {
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const int host_length = static_cast<int>(strlen(host));
  for (int room = 1; room <= host_length; ++room) {
    std::vector<uint8_t> buffer(18 + room);
    const int n =
        RandomBase::WeakSeed(buffer.data(), static_cast<int>(buffer.size()));
    EXPECT_GE(n, 18);
    EXPECT_LE(n, static_cast<int>(buffer.size()));
  }
}

TEST(WeakSeedTest, CounterBytesAdvanceLowByteFirst) {
  uint8_t first[2], second[2];
  RandomBase::WeakSeed(first, 2);
  RandomBase::WeakSeed(second, 2);
  const unsigned a = first[0] | (first[1] << 8);
  const unsigned b = second[0] | (second[1] << 8);
  // The mask allows for the two stored bytes wrapping from 0xffff to 0.
  EXPECT_EQ((a + 1) & 0xffff, b);
}

TEST(WeakSeedTest, TimeBytesAreLittleEndianNanoseconds) {
  uint8_t buffer[18];
  timespec before, after;
  clock_gettime(CLOCK_REALTIME, &before);
  ASSERT_EQ(RandomBase::WeakSeed(buffer, sizeof buffer), 18);
  clock_gettime(CLOCK_REALTIME, &after);
  uint64_t nanos = 0;
  // The time starts at byte 10, after the 2 counter and 8 cycle bytes.
  for (int i = 0; i < 8; ++i) nanos |= uint64_t{buffer[10 + i]} << (8 * i);
  const uint64_t low = before.tv_sec * 1000000000ull + before.tv_nsec;
  const uint64_t high = after.tv_sec * 1000000000ull + after.tv_nsec;
  EXPECT_GE(nanos, low);
  EXPECT_LE(nanos, high);
}

// The lengths cover different paths: 0 mixes only zeros and stays 0, 8 skips the loop, 30 ends a
// round inside the padding, and 200 runs 16 rounds.
TEST(WeakSeedTest, MixMatchesTheIndependentComputation) {
  struct Case {
    int n;
    uint32_t expected;
  };
  const Case cases[] = {
      {0, 0u}, {8, 3313990195u}, {30, 3883112775u}, {200, 2251899318u}};
  for (const Case& c : cases) {
    // The 12 extra zero bytes are the padding that MixSeedBytes may read past the n written ones.
    std::vector<uint8_t> buffer(c.n + 12, 0);
    for (int i = 0; i < c.n; ++i) buffer[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(random_internal::MixSeedBytes(buffer.data(), c.n), c.expected)
        << c.n;
  }
}

TEST(WeakSeedTest, Seed32DiffersBetweenCalls) {
  // The process counter alone makes consecutive seeds differ.
  EXPECT_NE(RandomBase::WeakSeed32(), RandomBase::WeakSeed32());
}

}  // namespace
