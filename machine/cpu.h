#pragma once

// The processor's interrupt flag and halt; one instruction behind each call.
class CPU {
public:
    void enable_int();
    void disable_int();
    void halt();
};

extern CPU cpu;
