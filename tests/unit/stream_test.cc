/*
 * Compares the text that O_Stream builds, and the moments it hands it over, with fixed
 * expectations. The first tests use a stream whose flush() only records the buffer, so number
 * formats and flush boundaries show without a screen. The Console_Test cases run a CGA_Stream on a
 * simulated adapter and read back characters, attributes and cursor. They always begin with
 * start(), which leaves a scrubbed screen, the cursor in row 2 and an empty port log.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "devices/cga_stream.h"
#include "devices/o_stream.h"
#include "tests/sim/port_bus.h"
#include "tests/sim/text_memory.h"
#include "tests/sim/vga.h"

namespace vm = text_memory;

namespace {
// Keeps every flush as one string.
class Recording_Stream : public O_Stream {
public:
    std::vector<std::string> flushes;
    void flush() override {
        // Just the first pos characters are valid; without the reset of pos they would come out
        // again in the next flush.
        flushes.emplace_back(buffer, pos);
        pos = 0;
    }
    // Flushes first, so characters still waiting in the buffer count too; clearing afterwards lets
    // a test call it again for new output only.
    std::string all() {
        flush();
        std::string s;
        for (auto& f : flushes)
            s += f;
        flushes.clear();
        return s;
    }
};

// A new stream for each value, so no base carries over from the previous check.
template <typename T> std::string in_base(O_Stream& (*base)(O_Stream&), T value) {
    Recording_Stream s;
    s << base << value;
    return s.all();
}
} // namespace

// Outside decimal a negative value appears as its 32-bit two's complement: -10L gives 0xFFFFFFF6,
// eight digits and no sign.
TEST(O_Stream_Test, NumbersInAllFourBases) {
    struct Case {
        const char* what;
        // A lambda without captures converts to this pointer, so rows with different value types
        // fit one table.
        std::string (*print)(O_Stream& (*)(O_Stream&));
        const char* dec;
        const char* hex;
        const char* oct;
        const char* bin;
    } cases[] = {
        {"int 255", [](auto b) { return in_base(b, 255); }, "255", "0xFF", "0o377", "0b11111111"},
        {"int 0", [](auto b) { return in_base(b, 0); }, "0", "0x0", "0o0", "0b0"},
        {"int -1", [](auto b) { return in_base(b, -1); }, "-1", "0xFFFFFFFF", "0o37777777777",
         "0b11111111111111111111111111111111"},
        {"int min", [](auto b) { return in_base(b, INT_MIN); }, "-2147483648", "0x80000000",
         "0o20000000000", "0b10000000000000000000000000000000"},
        {"int max", [](auto b) { return in_base(b, INT_MAX); }, "2147483647", "0x7FFFFFFF",
         "0o17777777777", "0b1111111111111111111111111111111"},
        {"unsigned max", [](auto b) { return in_base(b, UINT_MAX); }, "4294967295", "0xFFFFFFFF",
         "0o37777777777", "0b11111111111111111111111111111111"},
        {"unsigned 1e9", [](auto b) { return in_base(b, 1000000000u); }, "1000000000", "0x3B9ACA00",
         "0o7346545000", "0b111011100110101100101000000000"},
        {"long -10", [](auto b) { return in_base(b, -10L); }, "-10", "0xFFFFFFF6", "0o37777777766",
         "0b11111111111111111111111111110110"},
        {"unsigned long 0xABCDEF", [](auto b) { return in_base(b, 0xabcdeful); }, "11259375",
         "0xABCDEF", "0o52746757", "0b101010111100110111101111"},
        {"short -2", [](auto b) { return in_base(b, static_cast<short>(-2)); }, "-2", "0xFFFFFFFE",
         "0o37777777776", "0b11111111111111111111111111111110"},
        {"unsigned short 65535",
         [](auto b) { return in_base(b, static_cast<unsigned short>(65535)); }, "65535", "0xFFFF",
         "0o177777", "0b1111111111111111"},
        {"unsigned char 65", [](auto b) { return in_base(b, static_cast<unsigned char>(65)); },
         "65", "0x41", "0o101", "0b1000001"},
        {"int 5", [](auto b) { return in_base(b, 5); }, "5", "0x5", "0o5", "0b101"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.print(dec), c.dec) << c.what;
        EXPECT_EQ(c.print(hex), c.hex) << c.what;
        EXPECT_EQ(c.print(oct), c.oct) << c.what;
        EXPECT_EQ(c.print(bin), c.bin) << c.what;
    }
}

TEST(O_Stream_Test, CharactersTextsAndChaining) {
    Recording_Stream s;
    O_Stream& r = s << 'x' << "yz"
                    << "" << static_cast<unsigned char>(65) << 'A';
    EXPECT_EQ(&r, &s);
    // The unsigned char 65 prints as a number, the char 'A' as a letter, and the empty text adds
    // nothing.
    EXPECT_EQ(s.all(), "xyz65A");
}

TEST(O_Stream_Test, BaseStaysUntilChangedAndOutOfRangeIsIgnored) {
    Recording_Stream s;
    s << hex << 10 << ' ' << 11;
    // An unsupported positive base leaves the current one in force: 12 still prints as 0xC, and 13
    // after set_base(4) as 0xD.
    s.set_base(7);
    s << ' ' << 12;
    s.set_base(4);
    s << ' ' << 13 << oct << ' ' << 8 << dec << ' ' << 9;
    EXPECT_EQ(s.all(), "0xA 0xB 0xC 0xD 0o10 9");
    s.set_base(-1); // a base no table row belongs to prints no number at all
    s << 'a' << 10 << -10 << 'b';
    EXPECT_EQ(s.all(), "ab");
}

TEST(O_Stream_Test, PointerPrintsInHexAndLeavesDecimal) {
    Recording_Stream s;
    // The 8 shows that the pointer does not restore octal, which would give 0o10.
    s << oct << reinterpret_cast<const void*>(0xb8000) << ' ' << 8;
    EXPECT_EQ(s.all(), "0xB8000 8");
    s << bin << static_cast<const void*>(nullptr) << ' ' << 5;
    EXPECT_EQ(s.all(), "0x0 5");
}

TEST(O_Stream_Test, BufferFlushesWhenThe80thCharacterIsStored) {
    Recording_Stream s;
    // Leaves room for exactly one more character: storing the 80th must flush at once, not the
    // arrival of the 81st.
    for (int i = 0; i < 79; i++)
        s << static_cast<char>('0' + i % 10);
    EXPECT_TRUE(s.flushes.empty()) << "nothing shows before a flushing event";
    s << '!';
    ASSERT_EQ(s.flushes.size(), 1u);
    EXPECT_EQ(s.flushes[0].size(), 80u);
    EXPECT_EQ(s.flushes[0].back(), '!');
    s << '+';
    EXPECT_EQ(s.flushes.size(), 1u);
    s << endl;
    ASSERT_EQ(s.flushes.size(), 2u);
    EXPECT_EQ(s.flushes[1], "+\n");
}

TEST(O_Stream_Test, LongRunsOfNumbersSpreadOverSeveralFlushes) {
    Recording_Stream s;
    s << bin;
    // 102 characters in all: the flush at 80 cuts the third number after 12 of its characters, and
    // all() fetches the other 22.
    for (int i = 0; i < 3; i++)
        s << UINT_MAX; // 34 characters each
    ASSERT_EQ(s.flushes.size(), 1u);
    EXPECT_EQ(s.flushes[0].size(), 80u);
    std::string one = "0b" + std::string(32, '1');
    EXPECT_EQ(s.all(), one + one + one);
}

TEST(O_Stream_Test, EndlOnAnEmptyBufferFlushesJustTheNewline) {
    Recording_Stream s;
    s << endl;
    EXPECT_EQ(s.flushes, std::vector<std::string>{"\n"});
}

namespace {
// Members are destroyed in reverse order, so the stream goes first and the adapter outlives both
// others.
struct Console_Test : ::testing::Test {
    Simulated_VGA adapter;
    Attached attached{adapter};
    std::optional<CGA_Stream> stream;

    CGA_Stream& start() {
        stream.emplace();
        // Scrubbing follows the construction, so nothing the constructor drew remains; the log is
        // cleared last and then holds only what the test itself causes.
        vm::scrub();
        stream->setpos(0, 2);
        port_bus().clear_log();
        return *stream;
    }
};
} // namespace

TEST_F(Console_Test, TextWaitsInTheBufferUntilAFlushingEvent) {
    CGA_Stream& s = start();
    s << "abc" << 42;
    // 0xee is what a scrubbed cell holds, so nothing has been drawn here yet.
    EXPECT_EQ(vm::character(0, 2), 0xee);
    EXPECT_TRUE(port_bus().log.empty());
    s.flush();
    EXPECT_EQ(vm::row(2).substr(0, 5), "abc42");
    EXPECT_EQ(vm::attribute(4, 2), 7) << "initial colour light grey";
    EXPECT_EQ(adapter.cursor(), 2 * 80 + 5);
    port_bus().clear_log();
    s.flush();
    EXPECT_EQ(port_bus().writes_to(0x3d4), (std::vector<int>{14, 15}))
        << "an empty flush re-programs the cursor";
}

TEST_F(Console_Test, EightyCharactersAppearAtOnce) {
    CGA_Stream& s = start();
    for (int i = 0; i < 80; i++)
        s << 'k';
    // 80 characters fill the buffer and the row together; the next one waits, and row 3 stays
    // untouched.
    EXPECT_EQ(vm::row(2), std::string(80, 'k'));
    s << 'l';
    EXPECT_EQ(vm::character(0, 3), 0xee);
}

TEST_F(Console_Test, SetAttributeColoursWhatIsAlreadyWaiting) {
    CGA_Stream& s = start();
    s << "ab";
    // Does not flush, so the waiting "ab" takes the new colour as well: 15 on 1 is 0x1f.
    s.set_attribute(15, 1);
    s << "cd" << endl;
    for (int x = 0; x < 4; x++)
        EXPECT_EQ(vm::attribute(x, 2), 0x1f) << x;
    EXPECT_EQ(adapter.cursor(), 3 * 80);
    // 17 * 16 + 15 is 0x11f, whose low byte is 0x1f again.
    s.set_attribute(15, 17); // kept to 8 bits
    s << 'e' << endl;
    EXPECT_EQ(vm::attribute(0, 3), 0x1f);
    s.set_attribute(0x4e);
    s << 'f' << endl;
    EXPECT_EQ(vm::attribute(0, 4), 0x4e);
}

TEST_F(Console_Test, ColourManipulatorsFlushInTheOldColourFirst) {
    CGA_Stream& s = start();
    s << "g" << yellow << "y" << white << "w" << 12 << grey << "n" << hex << 255 << endl;
    EXPECT_EQ(vm::row(2).substr(0, 9), "gyw12n0xF");
    // One entry per character: g in 7, y in 14, w12 in 15, and n0xFF in 7.
    const int want[] = {7, 14, 15, 15, 15, 7, 7, 7, 7, 7};
    for (int x = 0; x < 10; x++)
        EXPECT_EQ(vm::attribute(x, 2), want[x]) << x;
}

TEST_F(Console_Test, EndlOnTheLastRowScrolls) {
    CGA_Stream& s = start();
    s.setpos(0, 24);
    s << "last";
    s.flush();
    // Row 24 is the last, so the text moves up to row 23 while the cursor stays in row 24, at cell
    // 1920.
    s << endl;
    EXPECT_EQ(vm::row(23).substr(0, 4), "last");
    EXPECT_EQ(adapter.cursor(), 24 * 80);
}
