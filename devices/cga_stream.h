#pragma once
#include "devices/o_stream.h"
#include "machine/cga_display.h"

// The console: formatted text that reaches the screen in one colour per flush.
class CGA_Stream : public O_Stream, public CGA_Display {
    unsigned char attribute;

public:
    CGA_Stream() : attribute(7) {}

    void flush() override;
    void set_attribute(unsigned char fg, unsigned char bg) {
        attribute = static_cast<unsigned char>(fg + 16 * bg);
    }
    void set_attribute(unsigned char attr) { attribute = attr; }

    // Insertions keep the CGA_Stream type, so colour manipulators can follow anywhere
    // in a chain.
    template <typename T> CGA_Stream& operator<<(T value) {
        O_Stream::operator<<(value);
        return *this;
    }
    CGA_Stream& operator<<(CGA_Stream& (*manipulator)(CGA_Stream&)) { return manipulator(*this); }
};

CGA_Stream& white(CGA_Stream& os);
CGA_Stream& yellow(CGA_Stream& os);
CGA_Stream& grey(CGA_Stream& os);

extern CGA_Stream console;
