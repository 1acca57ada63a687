/*
 * Turns values into characters that go one by one into the inherited buffer, which is flushed when
 * full or at endl. Integers pass through put_unsigned or put_signed in the current base, which
 * stays in force until it is set again.
 */
#pragma once
#include "devices/stringbuffer.h"

// Formatted insertion into the line buffer: characters, texts, numbers in four bases.
class O_Stream : public Stringbuffer {
    // 0 decimal, 1 hexadecimal, 2 octal, 3 binary.
    int base;

    void put_unsigned(unsigned long value);
    void put_signed(long value);

public:
    O_Stream() : base(0) {}

    void set_base(int b);

    O_Stream& operator<<(char c);
    O_Stream& operator<<(unsigned char value);
    O_Stream& operator<<(short value);
    O_Stream& operator<<(unsigned short value);
    O_Stream& operator<<(int value);
    O_Stream& operator<<(long value);
    O_Stream& operator<<(unsigned int value);
    O_Stream& operator<<(unsigned long value);
    O_Stream& operator<<(const char* text);
    // Prints in hexadecimal and leaves the base decimal, whatever it was before.
    O_Stream& operator<<(const void* pointer);
    O_Stream& operator<<(O_Stream& (*manipulator)(O_Stream&));
};

O_Stream& endl(O_Stream& os);
O_Stream& dec(O_Stream& os);
O_Stream& hex(O_Stream& os);
O_Stream& oct(O_Stream& os);
O_Stream& bin(O_Stream& os);
