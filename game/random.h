#pragma once

// Stone generator: a seven-word shift register of 24-bit values mixed with a 32-bit
// linear congruential sequence. A new seed means a new object.
class Random {
    unsigned lag[7];
    unsigned multiplier;
    unsigned increment;
    unsigned state;

public:
    explicit Random(unsigned seed);
    // A value from 0 to 2^24 - 1.
    int next();
};
