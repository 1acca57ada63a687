/*
 * Runs the byte copy, the pattern fill and the hex digit conversion over small tables. Buffers
 * larger than the count are filled with 0xee first, so a byte written past the end shows up.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "boot/block.h"

TEST(Copy_Bytes_Test, CopiesExactlyCountBytes) {
    // Zero and every remainder modulo four are covered.
    for (unsigned count : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 13u}) {
        unsigned char src[16], dst[16];
        for (int i = 0; i < 16; i++) {
            // Values 1 to 16 are distinct and never 0xee, so a shifted or missing byte cannot
            // pass.
            src[i] = static_cast<unsigned char>(i + 1);
            dst[i] = 0xee;
        }
        copy_bytes(count, src, dst);
        for (unsigned i = 0; i < 16; i++)
            EXPECT_EQ(dst[i], i < count ? src[i] : 0xee) << "count " << count << " byte " << i;
    }
}

TEST(Copy_Bytes_Test, OverlapWithDestinationBelowSource) {
    unsigned char buf[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Copying upwards reads each source byte before it is overwritten; copying downwards would put
    // 12 into buf[7] before buf[7] is read.
    copy_bytes(8, buf + 4, buf);
    const unsigned char want[12] = {5, 6, 7, 8, 9, 10, 11, 12, 9, 10, 11, 12};
    EXPECT_EQ(0, std::memcmp(buf, want, 12));
}

TEST(Fill_Bytes_Test, ByteThenWordThenPattern) {
    struct Case {
        unsigned count;
        std::vector<unsigned char> want;
    } cases[] = {
        {0, {}},
        {1, {0x20}},
        {2, {0x20, 0x07}},
        {3, {0x20, 0x20, 0x07}},
        {4, {0x20, 0x07, 0x20, 0x07}},
        {7, {0x20, 0x20, 0x07, 0x20, 0x07, 0x20, 0x07}},
    };
    for (auto& c : cases) {
        unsigned char buf[10];
        std::memset(buf, 0xee, sizeof buf);
        // The low byte 0x20 comes first in memory. For 7 bytes that is 20, then 20 07, then 20 07
        // 20 07.
        fill_bytes(c.count, buf, 0x07200720);
        for (unsigned i = 0; i < 10; i++)
            EXPECT_EQ(buf[i], i < c.count ? c.want[i] : 0xee)
                << "count " << c.count << " byte " << i;
    }
}

// Lower-case letters count as 0, not 10 to 15. 0xC1 is 'A' with bit 7 set, which is negative where
// char is signed.
TEST(Hex_Digit_Value_Test, DigitsCapitalsAndEverythingElse) {
    struct Case {
        char c;
        int want;
    } cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {' ', 0},
                 {'a', 0}, {'f', 0}, {'G', 0},  {'@', 0},  {static_cast<char>(0xC1), 0}};
    for (auto& c : cases)
        EXPECT_EQ(hex_digit_value(c.c), c.want) << "char " << int(c.c);
}
