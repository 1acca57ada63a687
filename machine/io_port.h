#pragma once

// One I/O port of the PC; drivers make short-lived objects for the ports they use.
class IO_Port {
    int port;

public:
    constexpr explicit IO_Port(int port) : port(port) {}
    void outb(int value) const;
    int inb() const;
};
