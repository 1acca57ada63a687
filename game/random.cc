/*
 * The seed fixes the whole sequence: each draw mixes the three oldest words into a new one and
 * XORs it with the state's upper 24 bits.
 */
#include "game/random.h"

// The seeding recurrence multiplies by 622159, the running sequence by 652557.
Random::Random(unsigned seed) : multiplier(652557), increment(12345) {
    unsigned x = seed;
    for (unsigned& word : lag) {
        x = x * 622159u + 12345u;
        word = x >> 8;
    }
    state = x * 622159u + 12345u;
}

int Random::next() {
    unsigned a = (lag[5] >> 7) | (lag[6] << 17);
    unsigned b = (lag[4] >> 1) | (lag[5] << 23);
    // Drops what the left shifts push past bit 23.
    unsigned fresh = (a ^ b) & 0xffffff;
    for (int i = 6; i > 0; i--)
        lag[i] = lag[i - 1];
    lag[0] = fresh;
    state = state * multiplier + increment;
    return static_cast<int>((state >> 8) ^ fresh);
}
