#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <vector>

#include "machine/bios.h"
#include "machine/kbd_controller.h"
#include "tests/sim/kbd_8042.h"

namespace {

// BRK is or-ed into a make code to give the release: LSHIFT 0x2a becomes 0xaa. E0 in front of CTRL
// or ALT means the right-hand key, so both share one constant with the left one.
constexpr int E0 = 0xe0, E1 = 0xe1, BRK = 0x80;
constexpr int LSHIFT = 0x2a, RSHIFT = 0x36, CTRL = 0x1d, ALT = 0x38, CAPS = 0x3a, NUM = 0x45,
              SCROLL = 0x46;

// The German layout, written out key by key: make code, then the character without
// modifiers, with shift and with AltGr. Codes that are not listed give 0 in all three.
struct Layout_Row {
    // The characters are int because codes above 0x7f, such as 0xe1, would turn negative in a
    // signed char and fail the comparison.
    int code, plain, shifted, altgr;
};
// Codes 74 and 78 belong to the keypad but are listed here, since they give '-' and '+' even
// without num lock. The other keypad digits give 0 in that state and are left out.
const Layout_Row layout[] = {
    {2, '1', '!', 0},    {3, '2', '"', 0xfd},  {4, '3', 0x15, 0},     {5, '4', '$', 0},
    {6, '5', '%', 0},    {7, '6', '&', 0},     {8, '7', '/', '{'},    {9, '8', '(', '['},
    {10, '9', ')', ']'}, {11, '0', '=', '}'},  {12, 0xe1, '?', '\\'}, {13, '\'', '`', 0},
    {14, 8, 0, 0},       {16, 'q', 'Q', '@'},  {17, 'w', 'W', 0},     {18, 'e', 'E', 0},
    {19, 'r', 'R', 0},   {20, 't', 'T', 0},    {21, 'z', 'Z', 0},     {22, 'u', 'U', 0},
    {23, 'i', 'I', 0},   {24, 'o', 'O', 0},    {25, 'p', 'P', 0},     {26, 0x81, 0x9a, 0},
    {27, '+', '*', '~'}, {28, 10, 0, 0},       {30, 'a', 'A', 0},     {31, 's', 'S', 0},
    {32, 'd', 'D', 0},   {33, 'f', 'F', 0},    {34, 'g', 'G', 0},     {35, 'h', 'H', 0},
    {36, 'j', 'J', 0},   {37, 'k', 'K', 0},    {38, 'l', 'L', 0},     {39, 0x94, 0x99, 0},
    {40, 0x84, 0x8e, 0}, {41, '^', 0xf8, 0},   {43, '#', '\'', 0},    {44, 'y', 'Y', 0},
    {45, 'x', 'X', 0},   {46, 'c', 'C', 0},    {47, 'v', 'V', 0},     {48, 'b', 'B', 0},
    {49, 'n', 'N', 0},   {50, 'm', 'M', 0xe6}, {51, ',', ';', 0},     {52, '.', ':', 0},
    {53, '-', '_', 0},   {55, '*', 0, 0},      {57, ' ', ' ', 0},     {74, '-', 0, 0},
    {78, '+', 0, 0},     {86, '<', '>', '|'},
};

// Keypad with num lock: character and the make code of the main key with that character.
struct Keypad_Row {
    // The scancode is the one the key reports with num lock on, not the one it sends: 71 arrives,
    // and the key comes out as '7' with code 8, the same as the main key 7.
    int code, ascii, scancode;
};
const Keypad_Row keypad[] = {
    {71, '7', 8}, {72, '8', 9},  {73, '9', 10}, {74, '-', 53}, {75, '4', 5},
    {76, '5', 6}, {77, '6', 7},  {78, '+', 27}, {79, '1', 2},  {80, '2', 3},
    {81, '3', 4}, {82, '0', 11}, {83, ',', 51},
};

// Make codes that change modifier or lock state instead of completing a key.
bool is_state_key(int code) {
    // tap() expects exactly one key, so the walk through the layout has to skip these. NUM does
    // complete a key while left Ctrl is held, which has its own test.
    return code == LSHIFT || code == RSHIFT || code == CTRL || code == ALT || code == CAPS ||
           code == NUM || code == SCROLL;
}

class Kbd_Controller_Test : public ::testing::Test {
protected:
    // Members are constructed in the order of declaration: the simulation must exist and be
    // attached before the constructor of ctl starts its handshakes.
    Kbd_8042 kbd;
    Attached attached{kbd};
    Kbd_Controller ctl;

    void SetUp() override {
        // Construction has already sent LED and rate commands. Without clearing them, the expected
        // lists and read counts of the tests would have to begin with that traffic.
        kbd.sent.clear();
        kbd.controller_commands.clear();
        kbd.status_reads = kbd.data_reads = 0;
        port_bus().clear_log();
    }

    // Polls as the keyboard's prologue does: until no byte a handshake took out is left.
    std::vector<Key> interrupt() {
        std::vector<Key> keys;
        // The first poll must come before the check, because usually nothing is held when an
        // interrupt arrives. An invalid key, from a release or a modifier, is skipped without
        // ending the loop, as a held key may still follow it.
        do {
            Key k = ctl.poll();
            if (k.valid())
                keys.push_back(k);
        } while (ctl.holding());
        return keys;
    }

    // Feeds the bytes one interrupt at a time; returns every valid key that came out.
    std::vector<Key> feed(const std::vector<int>& bytes) {
        std::vector<Key> keys;
        // A prefix and its code arrive in separate interrupts, so the controller has to remember
        // the prefix between two polls.
        for (int b : bytes) {
            kbd.arrive(b);
            for (Key k : interrupt())
                keys.push_back(k);
        }
        return keys;
    }

    // Presses and releases one key (with its prefix) and returns the one key it gives.
    Key tap(int code, int prefix = 0) {
        std::vector<int> bytes;
        // The prefix goes before the make and the break code alike: tap(0x35, E0) feeds e0 35 e0
        // b5.
        if (prefix)
            bytes.push_back(prefix);
        bytes.push_back(code);
        if (prefix)
            bytes.push_back(prefix);
        bytes.push_back(code | BRK);
        std::vector<Key> keys = feed(bytes);
        // The ASSERT macros need a function returning void, so this is an EXPECT, and the return
        // below falls back to an empty Key instead of reading keys[0] of an empty vector.
        EXPECT_EQ(keys.size(), 1u) << "code " << code;
        return keys.empty() ? Key() : keys[0];
    }
};

// Every write came after a status read that showed the input buffer empty.
bool writes_only_when_ready() {
    // Starting with false makes a write without any status read before it fail. After that the
    // latest status read decides: bit 0x02 set means the controller has not yet taken the previous
    // byte.
    bool ready = false;
    for (auto& a : port_bus().log) {
        if (a.port == 0x64 && !a.write)
            ready = !(a.value & 0x02);
        if (a.write && !ready)
            return false;
    }
    return true;
}

TEST(Kbd_Controller_Start_Test, ConstructionTurnsLedsOffAndSetsFastestRate) {
    Kbd_8042 fresh;
    Attached on(fresh);
    Kbd_Controller c;
    EXPECT_EQ(fresh.controller_commands, (std::vector<int>{0xad, 0xa7, 0x20, 0x60}))
        << "keyboard held, mouse port disabled, command byte read and written back";
    // 0x63 is 0x61, the value the byte keeps when it is never written, plus bit 0x02 for the mouse
    // interrupt. Bit 0x10, which would disable the keyboard, is clear.
    EXPECT_EQ(fresh.command_byte, 0x63) << "mouse interrupt enabled, keyboard enabled again";
    EXPECT_EQ(fresh.lost_writes, 0);
    // The LEDs are switched off one after another, each with its own command and argument, which
    // gives three equal pairs before the rate.
    EXPECT_EQ(fresh.sent, (std::vector<int>{0xed, 0x00, 0xed, 0x00, 0xed, 0x00, 0xf3, 0x00}));
    EXPECT_EQ(fresh.leds, 0);
    EXPECT_EQ(fresh.rate, 0);
}

TEST_F(Kbd_Controller_Test, LayoutPlainShiftedAndAltGr) {
    std::map<int, Layout_Row> listed;
    for (auto& r : layout)
        listed[r.code] = r;
    for (int code = 1; code <= 0x7f; code++) {
        if (is_state_key(code) || code == E0 || code == E1)
            continue;
        // Unlisted codes are tested too: they must still give a valid key with their scancode, but
        // no character.
        Layout_Row want = listed.count(code) ? listed[code] : Layout_Row{code, 0, 0, 0};

        Key plain = tap(code);
        EXPECT_EQ(plain.ascii(), want.plain) << "plain, code " << code;
        EXPECT_EQ(plain.scancode(), code);

        feed({LSHIFT});
        Key shifted = tap(code);
        feed({LSHIFT | BRK});
        EXPECT_EQ(shifted.ascii(), want.shifted) << "shifted, code " << code;
        EXPECT_EQ(shifted.scancode(), code);
        EXPECT_TRUE(shifted.shift());

        // AltGr is the right Alt key, hence the prefix. It is released before the next code, or
        // the plain tap of the next round would see it.
        feed({E0, ALT});
        Key altgr = tap(code);
        feed({E0, ALT | BRK});
        EXPECT_EQ(altgr.ascii(), want.altgr) << "AltGr, code " << code;
        EXPECT_EQ(altgr.scancode(), code);
        EXPECT_TRUE(altgr.alt_right());
        EXPECT_FALSE(altgr.alt_left());
    }
    EXPECT_TRUE(kbd.sent.empty()) << "no key of the table talks to the keyboard";
}

TEST_F(Kbd_Controller_Test, ModifierKeysAloneGiveNoKey) {
    const std::vector<int> presses[] = {
        {LSHIFT, LSHIFT | BRK},
        {RSHIFT, RSHIFT | BRK},
        {CTRL, CTRL | BRK},
        {ALT, ALT | BRK},
        {E0, CTRL, E0, CTRL | BRK},
        {E0, ALT, E0, ALT | BRK},
        {LSHIFT, LSHIFT, LSHIFT, LSHIFT | BRK}, // held: automatic repetition
    };
    for (auto& bytes : presses)
        EXPECT_TRUE(feed(bytes).empty());
    // A modifier left behind would show in the character as well as in the flags: shift would give
    // 'A', AltGr 0.
    Key after = tap(0x1e);
    EXPECT_EQ(after.ascii(), 'a') << "every modifier was released again";
    EXPECT_FALSE(after.shift() || after.ctrl_left() || after.ctrl_right() || after.alt_left() ||
                 after.alt_right());
}

TEST_F(Kbd_Controller_Test, ModifierBitsFollowEachKey) {
    feed({CTRL});
    EXPECT_TRUE(tap(0x2e).ctrl_left());
    feed({E0, CTRL});
    Key both = tap(0x2e);
    EXPECT_EQ(both.ascii(), 'c') << "Ctrl gives no control codes";
    EXPECT_TRUE(both.ctrl_left() && both.ctrl_right());
    feed({CTRL | BRK});
    Key right = tap(0x2e);
    EXPECT_TRUE(right.ctrl_right() && !right.ctrl_left());
    // The prefix applies to the one byte behind it. Were it still in force for ALT, that would
    // count as AltGr, and the next tap would give 0 instead of 'c'.
    feed({E0, CTRL | BRK, ALT});
    Key alt = tap(0x2e);
    EXPECT_EQ(alt.ascii(), 'c') << "left Alt does not change the character";
    EXPECT_TRUE(alt.alt_left() && !alt.ctrl_right());
    feed({ALT | BRK});
}

TEST_F(Kbd_Controller_Test, ReleaseOfAltDependsOnPrefix) {
    feed({ALT, E0, ALT});
    Key held = tap(0x10);
    EXPECT_TRUE(held.alt_left() && held.alt_right());
    feed({E0, ALT | BRK});
    Key left_only = tap(0x10);
    EXPECT_TRUE(left_only.alt_left() && !left_only.alt_right());
    EXPECT_EQ(left_only.ascii(), 'q');
    // Left Alt is still down from the first feed. Pressing the right one and releasing the left
    // without a prefix must leave AltGr alone, so 0x10 changes from 'q' to '@'.
    feed({E0, ALT, ALT | BRK});
    Key right_only = tap(0x10);
    EXPECT_TRUE(!right_only.alt_left() && right_only.alt_right());
    EXPECT_EQ(right_only.ascii(), '@');
}

TEST_F(Kbd_Controller_Test, CapsLockShiftsLettersAndUmlautsOnly) {
    EXPECT_TRUE(feed({CAPS, CAPS | BRK}).empty());
    EXPECT_EQ(kbd.sent, (std::vector<int>{0xed, 0x04}));
    EXPECT_EQ(kbd.leds, 0x04);
    // Letters and umlauts take the shifted column of the layout. The others keep the plain one,
    // even 0x0c, whose character 0xe1 is a letter but has '?' as its shifted form.
    struct {
        int code, want;
    } cases[] = {{0x1e, 'A'}, {0x2c, 'Y'}, {0x1a, 0x9a}, {0x27, 0x99}, {0x28, 0x8e},
                 {0x10, 'Q'}, {0x32, 'M'}, {0x02, '1'},  {0x0c, 0xe1}, {0x33, ','},
                 {0x29, '^'}, {0x2b, '#'}, {0x56, '<'},  {0x35, '-'}};
    for (auto& c : cases) {
        Key k = tap(c.code);
        EXPECT_EQ(k.ascii(), c.want) << "code " << c.code;
        EXPECT_TRUE(k.caps_lock());
    }
    feed({LSHIFT});
    EXPECT_EQ(tap(0x1e).ascii(), 'A') << "shift does not undo caps lock";
    EXPECT_EQ(tap(0x02).ascii(), '!');
    feed({LSHIFT | BRK});
    feed({CAPS, CAPS | BRK});
    EXPECT_EQ(tap(0x1e).ascii(), 'a');
    EXPECT_EQ(kbd.leds, 0);
}

// A held key repeats its make code; a lock toggles once per press all the same, with one
// LED handshake, and toggles back on the next press after the release.
TEST_F(Kbd_Controller_Test, HeldLockKeyTogglesOncePerPress) {
    struct Case {
        const char* what;
        int code, led;
        bool (Key::*on)() const;
    } cases[] = {{"caps lock", CAPS, 0x04, &Key::caps_lock},
                 {"num lock", NUM, 0x02, &Key::num_lock},
                 {"scroll lock", SCROLL, 0x01, &Key::scroll_lock}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kbd.sent.clear();
        feed({c.code, c.code, c.code, c.code | BRK});
        // Toggling on all three make codes would also end with the lock on, so the flag of the key
        // cannot tell the difference. The single LED command can.
        EXPECT_EQ(kbd.sent, (std::vector<int>{0xed, c.led}));
        EXPECT_TRUE((tap(0x10).*c.on)());
        // The second press also leaves the lock off for the next case. Otherwise num lock would
        // send 0x06 instead of 0x02, with the caps lock bit still set.
        feed({c.code, c.code | BRK});
        EXPECT_EQ(kbd.sent, (std::vector<int>{0xed, c.led, 0xed, 0x00}));
        EXPECT_FALSE((tap(0x10).*c.on)());
    }
}

TEST_F(Kbd_Controller_Test, AltGrTakesPrecedence) {
    feed({LSHIFT, E0, ALT});
    EXPECT_EQ(tap(0x10).ascii(), '@');
    EXPECT_EQ(tap(0x08).ascii(), '{');
    EXPECT_EQ(tap(0x56).ascii(), 0x7c);
    // Key 0x12 has no AltGr character. It must come out as a valid key with 0 and not fall back to
    // 'E', although shift is held.
    Key e = tap(0x12);
    EXPECT_TRUE(e.valid());
    EXPECT_EQ(e.ascii(), 0);
    feed({CAPS, CAPS | BRK});
    EXPECT_EQ(tap(0x1e).ascii(), 0) << "AltGr before caps lock";
}

TEST_F(Kbd_Controller_Test, KeypadWithAndWithoutNumLock) {
    for (auto& r : keypad) {
        Key k = tap(r.code);
        EXPECT_EQ(k.scancode(), r.code);
        EXPECT_EQ(k.ascii(), r.code == 74 ? '-' : r.code == 78 ? '+' : 0) << r.code;
        EXPECT_FALSE(k.num_lock());
    }
    EXPECT_TRUE(feed({NUM, NUM | BRK}).empty());
    EXPECT_EQ(kbd.sent, (std::vector<int>{0xed, 0x02}));
    for (auto& r : keypad) {
        Key k = tap(r.code);
        EXPECT_EQ(k.ascii(), r.ascii) << "code " << r.code;
        EXPECT_EQ(k.scancode(), r.scancode) << "code " << r.code;
        EXPECT_TRUE(k.num_lock());
    }
    feed({LSHIFT});
    EXPECT_EQ(tap(71).ascii(), '7') << "num lock before shift";
    feed({LSHIFT | BRK});
    // The cursor block sends the keypad codes behind 0xE0: never digits.
    const int cursor_block[] = {71, 72, 73, 75, 77, 79, 80, 81, 82, 83};
    // Num lock is still on, so the prefix is the only difference from the loop above: bare 71 gave
    // '7' with scancode 8, while E0 71 must give 0 and keep 71.
    for (int code : cursor_block) {
        Key k = tap(code, E0);
        EXPECT_EQ(k.ascii(), 0) << code;
        EXPECT_EQ(k.scancode(), code);
    }
}

TEST_F(Kbd_Controller_Test, KeypadSlashAndMinus) {
    // The keypad slash shares code 0x35 with the main minus key and differs by its prefix alone.
    // It reports scancode 8, the main key that has '/' as its shifted character, with or without
    // num lock.
    Key slash = tap(0x35, E0);
    EXPECT_EQ(slash.ascii(), '/');
    EXPECT_EQ(slash.scancode(), 8);
    Key minus = tap(0x35);
    EXPECT_EQ(minus.ascii(), '-');
    EXPECT_EQ(minus.scancode(), 53);
    feed({NUM, NUM | BRK});
    slash = tap(0x35, E0);
    EXPECT_EQ(slash.ascii(), '/');
    EXPECT_EQ(slash.scancode(), 8);
    Key keypad_minus = tap(74);
    EXPECT_EQ(keypad_minus.ascii(), '-');
    EXPECT_EQ(keypad_minus.scancode(), 53);
}

TEST_F(Kbd_Controller_Test, LeftCtrlNumLockIsAKeyRightCtrlNumLockToggles) {
    feed({CTRL});
    std::vector<Key> keys = feed({NUM, NUM | BRK});
    // An ASSERT, because keys[0] below would be out of range if no key came out.
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].ascii(), 0);
    EXPECT_EQ(keys[0].scancode(), 69);
    EXPECT_TRUE(keys[0].ctrl_left());
    EXPECT_FALSE(keys[0].num_lock());
    EXPECT_TRUE(kbd.sent.empty());
    feed({CTRL | BRK, E0, CTRL});
    EXPECT_TRUE(feed({NUM, NUM | BRK}).empty());
    EXPECT_EQ(kbd.sent, (std::vector<int>{0xed, 0x02}));
    feed({E0, CTRL | BRK});
    EXPECT_TRUE(tap(0x1e).num_lock());
}

TEST_F(Kbd_Controller_Test, PauseGivesOneKeyAndLeavesNoState) {
    // The sequence is a left Ctrl and a num lock press behind E1, then both releases behind
    // another E1. The six bytes must give one key, with scancode 0x45, which is 69, and must
    // neither toggle the lock nor leave Ctrl held.
    std::vector<Key> keys = feed({E1, 0x1d, 0x45, E1, 0x9d, 0xc5});
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].scancode(), 69);
    EXPECT_EQ(keys[0].ascii(), 0);
    EXPECT_TRUE(keys[0].ctrl_left());
    EXPECT_TRUE(kbd.sent.empty()) << "Pause is no num lock";
    Key after = tap(0x1e);
    EXPECT_FALSE(after.ctrl_left());
    EXPECT_FALSE(after.num_lock());
}

TEST_F(Kbd_Controller_Test, EnterTabEscAndOrdinaryReleases) {
    EXPECT_EQ(tap(28).ascii(), 0x0a);
    feed({RSHIFT});
    Key shift_enter = tap(28);
    feed({RSHIFT | BRK});
    EXPECT_EQ(shift_enter.ascii(), 0);
    EXPECT_EQ(shift_enter.scancode(), 28);
    EXPECT_EQ(tap(15).scancode(), 15);
    EXPECT_EQ(tap(1).scancode(), 1);
    // Releases whose press was never seen: 0x9e is 0x1e with BRK, 0x81 is Esc, and e0 c8 is a
    // cursor key.
    EXPECT_TRUE(feed({0x9e, 0x81, 0xe0, 0xc8}).empty()) << "releases alone";
}

TEST_F(Kbd_Controller_Test, FakeShiftAroundExtendedKeysCountsAsShift) {
    // Here the prefixed 0x2a brackets the key e0 47 and must set the shift flag for it. The
    // prefixed 0xaa must clear the flag again, which the tap at the end checks.
    std::vector<Key> keys = feed({E0, LSHIFT, E0, 0x47, E0, 0xc7, E0, LSHIFT | BRK});
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].scancode(), 0x47);
    EXPECT_TRUE(keys[0].shift());
    EXPECT_FALSE(tap(0x1e).shift());
}

// A byte from the mouse left in the output buffer would keep every later key out, and the
// controller raises no keyboard interrupt for it.
TEST_F(Kbd_Controller_Test, BytesFromTheMouseAreReadAndDropped) {
    struct Case {
        const char* what;
        // The mouse bytes are make codes as well: 0x08 would decode as '7'. One that slips through
        // therefore shows up as an extra key.
        std::vector<std::pair<int, bool>> bytes; // (byte, from the mouse)
        std::vector<int> keys;                   // ASCII codes poll gives, interrupt by interrupt
    } cases[] = {
        {"alone", {{0x1e, true}}, {}},
        {"in front of a key", {{0x08, true}, {0x1e, false}}, {'a'}},
        {"right behind a key", {{0x1e, false}, {0x28, true}}, {'a'}},
        {"three in front", {{0x08, true}, {0x09, true}, {0x0a, true}, {0x30, false}}, {'b'}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All bytes are waiting before the first poll, so a single interrupt has to get past the
        // mouse bytes in front of the key and also remove one behind it.
        for (auto& b : c.bytes)
            kbd.arrive(b.first, b.second);
        std::vector<int> got;
        for (Key k : interrupt())
            got.push_back(k.ascii());
        EXPECT_EQ(got, c.keys);
        EXPECT_FALSE(kbd.has_output()) << "nothing left to block the keyboard";
        EXPECT_EQ(feed({0x2e}).size(), 1u) << "the next key comes through";
    }
}

TEST_F(Kbd_Controller_Test, AKeyBehindTheKeyWaitsForItsOwnInterrupt) {
    kbd.arrive(0x1e);
    kbd.arrive(0x30);
    EXPECT_EQ(ctl.poll().ascii(), 'a');
    // Unlike a mouse byte, a second key stays in the output buffer: poll() takes one key and
    // leaves the next where it is.
    EXPECT_TRUE(kbd.has_output());
    EXPECT_EQ(ctl.poll().ascii(), 'b');
}

TEST_F(Kbd_Controller_Test, NoByteWaitingReadsOnlyTheStatus) {
    EXPECT_FALSE(ctl.poll().valid());
    EXPECT_EQ(kbd.status_reads, 1);
    EXPECT_EQ(kbd.data_reads, 0);
}

TEST_F(Kbd_Controller_Test, LedsAndRate) {
    ctl.set_led(1, true);
    ctl.set_led(4, true);
    ctl.set_led(2, true);
    ctl.set_led(1, false);
    // The LED numbers are bits of one remembered state, and the whole state is sent each time: 1,
    // then 1+4=5, 5+2=7, and 7-1=6.
    EXPECT_EQ(kbd.sent, (std::vector<int>{0xed, 0x01, 0xed, 0x05, 0xed, 0x07, 0xed, 0x06}));
    kbd.sent.clear();
    ctl.set_repeat_rate(31, 3);
    ctl.set_repeat_rate(5, 1);
    // The delay sits above the five bits of the rate: 3*32+31 is 0x7f, and 1*32+5 is 0x25.
    EXPECT_EQ(kbd.sent, (std::vector<int>{0xf3, 0x7f, 0xf3, 0x25}));
    EXPECT_EQ(kbd.rate, 0x25);
}

TEST_F(Kbd_Controller_Test, OutOfRangeArgumentsSendNothing) {
    // An LED argument must be exactly one of 1, 2 and 4, so 3 is refused although both its bits
    // are valid. Rates run from 0 to 31 and delays from 0 to 3.
    ctl.set_led(3, true);
    ctl.set_led(0, true);
    ctl.set_led(8, true);
    ctl.set_led(-1, true);
    ctl.set_repeat_rate(32, 0);
    ctl.set_repeat_rate(-1, 0);
    ctl.set_repeat_rate(0, 4);
    ctl.set_repeat_rate(0, -1);
    EXPECT_TRUE(port_bus().writes().empty());
    ctl.set_led(2, true);
    EXPECT_EQ(kbd.sent, (std::vector<int>{0xed, 0x02})) << "the rejected LEDs were not kept";
}

TEST_F(Kbd_Controller_Test, WaitsForInputBufferAndAcknowledge) {
    kbd.busy_after_write = 50;
    kbd.reply_delay = 200;
    ctl.set_led(4, true);
    EXPECT_EQ(kbd.sent, (std::vector<int>{0xed, 0x04}));
    EXPECT_EQ(kbd.leds, 4);
    EXPECT_TRUE(writes_only_when_ready());
}

TEST_F(Kbd_Controller_Test, ResendsOnRequest) {
    // The replies are used up one per byte sent: 0xed is refused once, then accepted; 0x02 is
    // refused twice, then accepted. Only the refused byte is repeated, not the command in front of
    // it.
    kbd.scripted_replies = {0xfe, 0xfa, 0xfe, 0xfe, 0xfa};
    ctl.set_led(2, true);
    EXPECT_EQ(kbd.sent, (std::vector<int>{0xed, 0xed, 0x02, 0x02, 0x02}));
    EXPECT_EQ(kbd.leds, 2);
}

TEST_F(Kbd_Controller_Test, EndlessResendRequestsAreBounded) {
    kbd.acknowledge = false;
    for (int i = 0; i < 100; i++)
        kbd.scripted_replies.push_back(0xfe);
    ctl.set_led(2, true);
    // Three tries are the limit for one byte. The LED bit 2 stays in the remembered state despite
    // the failure, which is why the later command sends 2+4=6.
    EXPECT_EQ(kbd.sent, (std::vector<int>{0xed, 0xed, 0xed}))
        << "no argument after a failed command";
    kbd.scripted_replies.clear();
    kbd.acknowledge = true;
    kbd.sent.clear();
    ctl.set_led(4, true);
    EXPECT_EQ(kbd.sent, (std::vector<int>{0xed, 0x06})) << "the state is kept for the next time";
}

// A scancode that was in the controller's buffer when a command went out comes ahead of the
// keyboard's acknowledge. It is not the answer: it is held, decoded in order within the same
// interrupt, which is the only one it will get, and the command is not sent twice.
TEST_F(Kbd_Controller_Test, ScancodesAheadOfAcknowledgesAreKeptInOrder) {
    feed({LSHIFT});
    // Caps lock starts the LED handshake while the two other bytes are still in front of the
    // acknowledge. Decoded in order, the shift release comes before 0x1e, so 'A' is due to caps
    // lock alone. If the release were lost, the tap of 0x02 at the end would give '!'.
    kbd.arrive({CAPS, LSHIFT | BRK, 0x1e});
    std::vector<Key> keys = interrupt();
    EXPECT_EQ(kbd.sent, (std::vector<int>{0xed, 0x04}));
    EXPECT_EQ(kbd.leds, 4);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].ascii(), 'A');
    EXPECT_FALSE(keys[0].shift()) << "the shift release was not lost";
    EXPECT_TRUE(keys[0].caps_lock());
    EXPECT_FALSE(kbd.has_output());
    EXPECT_EQ(tap(0x02).ascii(), '1');
}

TEST_F(Kbd_Controller_Test, TwoKeysHeldInOneHandshakeBothComeOut) {
    // Both keys are taken out during the one caps lock handshake. A single poll returns at most
    // one of them, so the loop in interrupt() must go on while holding() is true.
    kbd.arrive({CAPS, 0x1e, 0x30});
    std::vector<Key> keys = interrupt();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].ascii(), 'A');
    EXPECT_EQ(keys[1].ascii(), 'B');
    EXPECT_FALSE(ctl.holding());
}

// Command bytes that firmware leaves, at power-on and after a warm reset, and what the
// driver writes: keyboard interrupt, mouse interrupt and translation on, keyboard enabled,
// mouse port disabled; the system flag (bit 2) and bit 3 as they were.
struct Firmware_Mode {
    int left, written;
};
class Kbd_Controller_Mode_Test : public ::testing::TestWithParam<Firmware_Mode> {};

TEST_P(Kbd_Controller_Mode_Test, SetsEveryBitItReliesOn) {
    Kbd_8042 fresh;
    fresh.command_byte = GetParam().left;
    Attached on(fresh);
    Kbd_Controller c;
    EXPECT_EQ(fresh.controller_commands, (std::vector<int>{0xad, 0xa7, 0x20, 0x60}));
    EXPECT_EQ(fresh.command_byte, GetParam().written) << std::hex << GetParam().left;
}

INSTANTIATE_TEST_SUITE_P(Firmware, Kbd_Controller_Mode_Test,
                         ::testing::Values(Firmware_Mode{0x61, 0x63}, Firmware_Mode{0x71, 0x63},
                                           Firmware_Mode{0x33, 0x63}, Firmware_Mode{0x23, 0x63},
                                           Firmware_Mode{0x03, 0x63}, Firmware_Mode{0x00, 0x63},
                                           Firmware_Mode{0x65, 0x67}, Firmware_Mode{0x45, 0x67},
                                           Firmware_Mode{0x1c, 0x6f}, Firmware_Mode{0x47, 0x67}),
                         [](const ::testing::TestParamInfo<Firmware_Mode>& info) {
                             std::ostringstream name;
                             name << "Left" << std::hex << info.param.left;
                             return name.str();
                         });

TEST(Kbd_Controller_Start_Test, ScancodesFromConstructionAreHeldForPoll) {
    Kbd_8042 fresh;
    Attached on(fresh);
    // These bytes wait before the controller object exists. The answer to the request for the
    // command byte comes through the same buffer, so the constructor has to tell it from a
    // scancode.
    fresh.arrive({0x1e, 0x9e, 0x30});
    Kbd_Controller c;
    EXPECT_EQ(fresh.sent, (std::vector<int>{0xed, 0x00, 0xed, 0x00, 0xed, 0x00, 0xf3, 0x00}));
    EXPECT_EQ(fresh.command_byte, 0x63) << "no scancode taken for the command byte";
    EXPECT_FALSE(fresh.has_output());
    EXPECT_TRUE(c.holding());
    EXPECT_EQ(c.poll().ascii(), 'a');
    // Each poll decodes one held byte. The release 0x9e gives an invalid key, which does not mean
    // that nothing is left.
    EXPECT_FALSE(c.poll().valid());
    EXPECT_EQ(c.poll().ascii(), 'b');
    EXPECT_FALSE(c.holding());
}

TEST(Kbd_Controller_Start_Test, SilentKeyboardGivesUpEachCommand) {
    Kbd_8042 mute;
    mute.acknowledge = false;
    Attached on(mute);
    Kbd_Controller c;
    // Silence is handled differently from a resend request: the command is not repeated, and the
    // next one is still tried. With four commands, the limit below leaves room for a full wait of
    // 0x10000 reads on each.
    EXPECT_EQ(mute.sent, (std::vector<int>{0xed, 0xed, 0xed, 0xf3}))
        << "each command once, and no argument without acknowledge";
    EXPECT_LE(mute.status_reads, 5 * 0x10000 + 16);
}

TEST(Kbd_Controller_Start_Test, CommandByteNeverAnsweredLeavesTheKeyboardEnabled) {
    Kbd_8042 odd;
    odd.mode_unread = true;
    Attached on(odd);
    Kbd_Controller c;
    // Without an answer there is no value to write back, so 0xae undoes the 0xad at the start, and
    // the command byte stays at 0x61.
    EXPECT_EQ(odd.controller_commands, (std::vector<int>{0xad, 0xa7, 0x20, 0xae}))
        << "nothing written as the command byte";
    EXPECT_EQ(odd.command_byte, 0x61);
    EXPECT_EQ(odd.leds, 0) << "the keyboard still answers";
    EXPECT_LE(odd.status_reads, 2 * 0x10000 + 64);
}

TEST(Kbd_Controller_Start_Test, NoControllerAtAllStillConstructs) {
    Kbd_8042 stuck;
    stuck.never_ready = true;
    Attached on(stuck);
    Kbd_Controller c;
    EXPECT_TRUE(stuck.sent.empty());
    EXPECT_LE(stuck.status_reads, 5 * 0x10000 + 16);
}

TEST(Kbd_Controller_Start_Test, FloatingBusStillConstructs) {
    // The bus and its log are shared by all tests, and no device is attached here, so the log is
    // the only record to check.
    port_bus().clear_log();
    Kbd_Controller c;
    EXPECT_TRUE(port_bus().writes_to(0x60).empty());
    EXPECT_LE(port_bus().log.size(), 5u * 0x10000 + 16);
    port_bus().clear_log();
    EXPECT_FALSE(c.poll().valid()) << "a floating bus reads as a mouse byte";
    // The status of a floating bus never stops announcing a mouse byte, so the loop that drops
    // such bytes needs a limit of its own.
    EXPECT_LE(port_bus().log.size(), 40u) << "and is not drained for ever";
}

TEST_F(Kbd_Controller_Test, RebootSetsWarmBootFlagAndPulsesReset) {
    bios_warm_boot_flag = 0;
    kbd.busy_after_write = 30;
    // The LED command leaves the input buffer busy. Since the log is cleared after it, reboot()
    // has to read the status itself before its write to pass the check at the end.
    ctl.set_led(1, true);
    port_bus().clear_log();
    ctl.reboot();
    EXPECT_EQ(bios_warm_boot_flag, 0x1234);
    EXPECT_EQ(kbd.controller_commands, (std::vector<int>{0xfe}));
    EXPECT_EQ(port_bus().writes(), (std::vector<Port_Access>{{true, 0x64, 0xfe}}));
    EXPECT_TRUE(writes_only_when_ready());
}

TEST_F(Kbd_Controller_Test, RebootWaitsForReadyButNotForEver) {
    // Set after the fixture has built ctl, so that construction runs normally and the wait in
    // reboot() is the one that runs out. The warm boot flag must be set even then.
    kbd.never_ready = true;
    bios_warm_boot_flag = 0;
    ctl.reboot();
    EXPECT_EQ(bios_warm_boot_flag, 0x1234);
    EXPECT_EQ(kbd.lost_writes, 1) << "the pulse is tried once the wait is over";
    EXPECT_GE(kbd.status_reads, 0x10000);
}

} // namespace
