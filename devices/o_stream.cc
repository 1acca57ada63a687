#include "devices/o_stream.h"

namespace {
struct Number_Base {
    const char* prefix;
    unsigned long first_divisor;
    int steps;
    unsigned radix;
};

// Octal starts with the top two bits of the 32, then ten groups of three.
const Number_Base bases[4] = {
    {"", 1000000000, 10, 10},
    {"0x", 0x10000000, 8, 16},
    {"0o", 0x40000000, 11, 8},
    {"0b", 0x80000000, 32, 2},
};
} // namespace

void O_Stream::set_base(int b) {
    if (b <= 3)
        base = b;
}

// Digits come out most significant first, straight into the buffer, without leading zeros.
void O_Stream::put_unsigned(unsigned long value) {
    if (base < 0 || base > 3)
        return;
    const Number_Base& b = bases[base];
    *this << b.prefix;
    if (value == 0) {
        put('0');
        return;
    }
    unsigned long divisor = b.first_divisor;
    bool started = false;
    for (int i = 0; i < b.steps; i++) {
        unsigned long digit = value / divisor;
        value %= divisor;
        divisor /= b.radix;
        if (digit == 0 && !started)
            continue;
        started = true;
        put(static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10));
    }
}

// Only decimal shows a sign; the magnitude is negated as unsigned so the most negative
// value keeps all its digits. Other bases print the two's-complement pattern.
void O_Stream::put_signed(long value) {
    if (base == 0 && value < 0) {
        put('-');
        put_unsigned(0ul - static_cast<unsigned long>(value));
    } else {
        put_unsigned(static_cast<unsigned long>(value));
    }
}

O_Stream& O_Stream::operator<<(char c) {
    put(c);
    return *this;
}

O_Stream& O_Stream::operator<<(unsigned char value) {
    put_unsigned(value);
    return *this;
}

O_Stream& O_Stream::operator<<(short value) {
    put_signed(value);
    return *this;
}

O_Stream& O_Stream::operator<<(unsigned short value) {
    put_unsigned(value);
    return *this;
}

O_Stream& O_Stream::operator<<(int value) {
    return *this << static_cast<long>(value);
}

O_Stream& O_Stream::operator<<(long value) {
    put_signed(value);
    return *this;
}

O_Stream& O_Stream::operator<<(unsigned int value) {
    return *this << static_cast<unsigned long>(value);
}

O_Stream& O_Stream::operator<<(unsigned long value) {
    put_unsigned(value);
    return *this;
}

O_Stream& O_Stream::operator<<(const char* text) {
    while (*text)
        put(*text++);
    return *this;
}

O_Stream& O_Stream::operator<<(const void* pointer) {
    hex(*this);
    *this << reinterpret_cast<unsigned long>(pointer);
    return dec(*this);
}

O_Stream& O_Stream::operator<<(O_Stream& (*manipulator)(O_Stream&)) {
    return manipulator(*this);
}

O_Stream& endl(O_Stream& os) {
    os << '\n';
    os.flush();
    return os;
}

O_Stream& dec(O_Stream& os) {
    os.set_base(0);
    return os;
}

O_Stream& hex(O_Stream& os) {
    os.set_base(1);
    return os;
}

O_Stream& oct(O_Stream& os) {
    os.set_base(2);
    return os;
}

O_Stream& bin(O_Stream& os) {
    os.set_base(3);
    return os;
}
