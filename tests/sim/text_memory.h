#pragma once
// The adapter memory the host maps at its real addresses, seen as cells and glyphs.
#include <cstring>
#include <string>

namespace text_memory {
inline unsigned char* address(unsigned a) {
    return reinterpret_cast<unsigned char*>(a);
}

// Cell n (0..16383) of the 32 KiB text window at 0xb8000.
inline unsigned char character(int n) {
    return address(0xb8000)[2 * n];
}
inline unsigned char attribute(int n) {
    return address(0xb8000)[2 * n + 1];
}
inline unsigned char character(int x, int y) {
    return character(80 * y + x);
}
inline unsigned char attribute(int x, int y) {
    return attribute(80 * y + x);
}

// Characters of one visible row, attributes ignored.
inline std::string row(int y) {
    std::string s;
    for (int x = 0; x < 80; x++)
        s += static_cast<char>(character(x, y));
    return s;
}

// Text window and font plane window filled with a byte no driver writes by itself.
inline void scrub(unsigned char byte = 0xee) {
    std::memset(address(0xa0000), byte, 0x20000);
}
} // namespace text_memory
