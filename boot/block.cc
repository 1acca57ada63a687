#include "boot/block.h"

// String instructions with the direction flag clear: addresses ascend, so an overlapping
// copy is correct when the destination lies below the source (the screen scroll).
void copy_bytes(unsigned count, const void* source, void* destination) {
    unsigned words = count / 4;
    asm volatile("cld\n\t"
                 "testb $1, %b3\n\t"
                 "jz 1f\n\t"
                 "movsb\n"
                 "1:\ttestb $2, %b3\n\t"
                 "jz 2f\n\t"
                 "movsw\n"
                 "2:\trep movsl"
                 : "+S"(source), "+D"(destination), "+c"(words)
                 : "q"(count)
                 : "memory", "cc");
}

// Byte first, then a 16-bit word, then the 32-bit pattern count / 4 times.
void fill_bytes(unsigned count, void* destination, unsigned pattern) {
    unsigned words = count / 4;
    asm volatile("cld\n\t"
                 "testb $1, %b3\n\t"
                 "jz 1f\n\t"
                 "stosb\n"
                 "1:\ttestb $2, %b3\n\t"
                 "jz 2f\n\t"
                 "stosw\n"
                 "2:\trep stosl"
                 : "+D"(destination), "+c"(words), "+a"(pattern)
                 : "q"(count)
                 : "memory", "cc");
}

int hex_digit_value(char c) {
    signed char s = static_cast<signed char>(c);
    if (s >= 'A' && s <= 'F')
        return s - 55;
    if (s >= '0' && s <= '9')
        return s - 48;
    return 0;
}
