#include "machine/io_port.h"

void IO_Port::outb(int value) const {
    asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

// The byte comes back zero-extended: a port reading 0xFF gives 255, never -1.
int IO_Port::inb() const {
    unsigned char value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}
