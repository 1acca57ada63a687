/*
 * Packs a character, a make code and eight state flags into three bytes; an accessor without
 * argument reads, its overload with one writes. The keyboard driver keeps one Key across presses,
 * so the flags persist while translate overwrites character and code. Its poll hands out a copy.
 */
#pragma once

// One key press as every consumer sees it: the code page 437 character (0 for none), the
// make code that names the key (0: no key) and the modifier and lock state at that moment.
class Key {
    unsigned char asc;
    unsigned char scan;
    unsigned char modi;

    // These eight bits fill modi. Both shift keys share one, while left and right stay apart for
    // alt and ctrl: translate tests alt_right alone.
    enum : unsigned char {
        shift_bit = 0x01,
        alt_left_bit = 0x02,
        alt_right_bit = 0x04,
        ctrl_left_bit = 0x08,
        ctrl_right_bit = 0x10,
        caps_lock_bit = 0x20,
        num_lock_bit = 0x40,
        scroll_lock_bit = 0x80
    };

    bool bit(unsigned char mask) const { return (modi & mask) != 0; }
    void bit(unsigned char mask, bool on) {
        modi = static_cast<unsigned char>(on ? modi | mask : modi & ~mask);
    }

public:
    // Also what poll returns when no key press is complete.
    Key() : asc(0), scan(0), modi(0) {}

    // Tests the make code, not the character: an arrow key has ascii 0 and is still valid.
    bool valid() const { return scan != 0; }

    unsigned char ascii() const { return asc; }
    void ascii(unsigned char a) { asc = a; }
    unsigned char scancode() const { return scan; }
    void scancode(unsigned char s) { scan = s; }

    bool shift() const { return bit(shift_bit); }
    bool alt_left() const { return bit(alt_left_bit); }
    bool alt_right() const { return bit(alt_right_bit); }
    bool ctrl_left() const { return bit(ctrl_left_bit); }
    bool ctrl_right() const { return bit(ctrl_right_bit); }
    bool caps_lock() const { return bit(caps_lock_bit); }
    bool num_lock() const { return bit(num_lock_bit); }
    bool scroll_lock() const { return bit(scroll_lock_bit); }

    void shift(bool on) { bit(shift_bit, on); }
    void alt_left(bool on) { bit(alt_left_bit, on); }
    void alt_right(bool on) { bit(alt_right_bit, on); }
    void ctrl_left(bool on) { bit(ctrl_left_bit, on); }
    void ctrl_right(bool on) { bit(ctrl_right_bit, on); }
    void caps_lock(bool on) { bit(caps_lock_bit, on); }
    void num_lock(bool on) { bit(num_lock_bit, on); }
    void scroll_lock(bool on) { bit(scroll_lock_bit, on); }
};

static_assert(sizeof(Key) == 3, "a key is three bytes, copied by value");
