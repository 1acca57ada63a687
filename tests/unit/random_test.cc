/*
 * Checks the seeded state and the results of Random against fixed numbers for two seeds, and
 * against a second implementation for a seed that makes the arithmetic wrap. The state is read by
 * copying the object's bytes into a plain struct of the same size. The second implementation is
 * held to some of the same fixed numbers, so its agreement with Random carries weight.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "game/random.h"

namespace {

// The generator's words in their declared order: lag[0..6], multiplier, increment, state.
struct Words {
    uint32_t lag[7];
    uint32_t multiplier, increment, state;
};
// Guards the byte copy in words_of against a changed size; it would not notice fields that merely
// swapped places.
static_assert(sizeof(Random) == sizeof(Words), "Random holds exactly its ten words");

Words words_of(const Random& r) {
    Words w;
    std::memcpy(&w, &r, sizeof w);
    return w;
}

// Takes the generator by value, so the caller's copy doesn't advance and a second call starts
// again at the first result.
std::vector<int> first_results(Random r, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; i++)
        out.push_back(r.next());
    return out;
}

TEST(Random_Test, Seed12345) {
    Random r(12345);
    Words w = words_of(r);
    const uint32_t lag[7] = {0xc9cc1f, 0xdbf661, 0x91aaed, 0x6f5444, 0x3e25a9, 0xabf499, 0xdc3d93};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(w.lag[i], lag[i]) << "lag[" << i << "]";
    EXPECT_EQ(w.multiplier, 652557u);
    EXPECT_EQ(w.increment, 12345u);
    EXPECT_EQ(w.state, 0x72ba20f9u);
    EXPECT_EQ(first_results(r, 3), (std::vector<int>{0xa58614, 0x471eaf, 0x1eab11}));
}

TEST(Random_Test, Seed0) {
    Random r(0);
    // From seed 0 the first step gives 0 * 622159 + 12345 = 12345, and 12345 / 256 = 48, which is
    // 0x30.
    EXPECT_EQ(words_of(r).lag[0], 0x30u);
    EXPECT_EQ(first_results(r, 3), (std::vector<int>{13605507, 12223803, 10341038}));
    std::vector<int> kinds;
    for (int v : first_results(r, 16))
        kinds.push_back(v % 7);
    EXPECT_EQ(kinds, (std::vector<int>{6, 4, 1, 1, 6, 1, 1, 5, 4, 2, 6, 2, 6, 2, 4, 5}));
}

// An independent model: 64-bit products reduced by hand, and the shift register kept as a
// ring buffer whose oldest word is overwritten instead of moving the words up.
struct Reference {
    uint64_t ring[7];
    int newest = 0; // ring[newest] is lag[0], ring[newest + k mod 7] is lag[k]
    uint64_t lcg;

    explicit Reference(uint64_t seed) {
        uint64_t x = seed;
        for (int i = 0; i < 7; i++) {
            x = (x * 622159 + 12345) % 4294967296ull;
            ring[i] = x / 256;
        }
        lcg = (seed * 2244233601ull + 3695022912ull) % 4294967296ull;
    }
    uint64_t lag(int k) const { return ring[(newest + k) % 7]; }
    int next() {
        // The lag words have 24 bits, so lag(5) / 128 fills bits 0 to 16 and lag(6) * 131072
        // starts at bit 17. The parts never overlap, and the sum equals an OR of two shifts.
        uint64_t a = (lag(5) / 128 + lag(6) * 131072) % 4294967296ull;
        uint64_t b = (lag(4) / 2 + lag(5) * 8388608) % 4294967296ull;
        uint64_t fresh = (a ^ b) % 16777216;
        // Adding 6 mod 7 steps back by one without going negative: 0 becomes 6, and the former
        // lag(0) is then lag(1).
        newest = (newest + 6) % 7; // the slot of the old lag[6]
        ring[newest] = fresh;
        lcg = (lcg * 652557 + 12345) % 4294967296ull;
        // Both operands are below 2^24, so the result is too and fits an int without a sign.
        return static_cast<int>((lcg / 256) ^ fresh);
    }
};

TEST(Random_Test, ReferenceModelAgreesWithTheKnownSeeds) {
    Reference r(12345);
    EXPECT_EQ(r.lcg, 0x72ba20f9u);
    EXPECT_EQ(r.next(), 0xa58614);
    EXPECT_EQ(r.next(), 0x471eaf);
    EXPECT_EQ(Reference(0).lag(0), 0x30u);
}

TEST(Random_Test, SeedAllOnesWraps) {
    Random r(0xFFFFFFFFu);
    Reference ref(0xFFFFFFFFu);
    Words w = words_of(r);
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(w.lag[i], ref.lag(i)) << "lag[" << i << "]";
    EXPECT_EQ(w.state, ref.lcg);
    for (int i = 0; i < 100; i++) {
        int v = r.next();
        // ASSERT stops at the first difference, since later results build on the same state.
        ASSERT_EQ(v, ref.next()) << "result " << i;
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 1 << 24);
    }
}

TEST(Random_Test, SameSeedSameSequence) {
    EXPECT_EQ(first_results(Random(987654321), 50), first_results(Random(987654321), 50));
}

} // namespace
