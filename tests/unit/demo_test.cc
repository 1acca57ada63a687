#include <gtest/gtest.h>

#include <string>

#include "game/application.h"
#include "game/loop.h"
#include "threads/stack.h"

namespace {
std::string row_text(int y, int x, int n) {
    // A cell is a character byte followed by its attribute; row 23, column 20 starts at 2 * 1860 =
    // 3720.
    const char* cell = reinterpret_cast<const char*>(0xb8000) + 2 * (80 * y + x);
    std::string s;
    for (int i = 0; i < n; i++)
        s += cell[2 * i];
    return s;
}

// Static storage: the counter starts at 0 as it does in the kernel.
Stack<4096> stack;
Loop loop(stack.top(), 100);

Key key_with_scancode(unsigned char code) {
    Key k;
    k.scancode(code);
    return k;
}
} // namespace

TEST(Demo_Loop_Test, CounterTextFromZeroToWrap) {
    loop.set_position(20, 23);
    // The steps add up: 1 + 65534 gives 0xFFFF, and one more wraps to 0. The last text is 11 wide
    // to show that no digit of the longer number remains.
    struct Step {
        unsigned steps_before;
        const char* text;
    } steps[] = {{0, "0x0     "}, {1, "0x1     "}, {65534, "0xFFFF     "}, {1, "0x0        "}};
    for (auto& s : steps) {
        for (unsigned i = 0; i < s.steps_before; i++)
            loop.advance();
        loop.draw();
        std::string want = s.text;
        EXPECT_EQ(row_text(23, 20, static_cast<int>(want.size())), want);
    }
}

TEST(Demo_Banner_Test, KeysMoveTheOffset) {
    const Key one = key_with_scancode(2), two = key_with_scancode(3), other = key_with_scancode(30);
    EXPECT_EQ(Application::next_offset(0, two), 1);
    EXPECT_EQ(Application::next_offset(0, one), 67);
    EXPECT_EQ(Application::next_offset(67, two), 0);
    EXPECT_EQ(Application::next_offset(5, other), 5);
    int offset = 0;
    for (int i = 0; i < 68; i++)
        offset = Application::next_offset(offset, two);
    EXPECT_EQ(offset, 0);
    for (int i = 0; i < 68; i++)
        offset = Application::next_offset(offset, one);
    EXPECT_EQ(offset, 0);
}

TEST(Demo_Banner_Test, DrawnFromTheOffsetInYellowOnRed) {
    Application::draw_banner(1);
    EXPECT_EQ(row_text(10, 0, 13), "u kannst mich");
    // The text is a ring of 68 characters: offset 67 shows the last one, a space, and then starts
    // over.
    Application::draw_banner(67);
    EXPECT_EQ(row_text(10, 0, 10), " Du kannst");
    const unsigned char* cell = reinterpret_cast<const unsigned char*>(0xb8000) + 2 * 800;
    for (int x = 0; x < 68; x++)
        EXPECT_EQ(cell[2 * x + 1], 78) << "column " << x;
}
