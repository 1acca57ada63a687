#pragma once
// Processor state and time for the test images.

inline bool interrupts_enabled() {
    unsigned flags;
    asm volatile("pushf; pop %0" : "=r"(flags));
    return flags & 0x200;
}

inline unsigned long long read_tsc() {
    unsigned long long t;
    asm volatile("rdtsc" : "=A"(t));
    return t;
}

// esp + 4 at this function's entry modulo 16, from the frame pointer its prologue sets up
// just below the return address: 0 where the caller kept the stack aligned for its calls.
__attribute__((noinline)) inline unsigned entry_alignment() {
    return (reinterpret_cast<unsigned>(__builtin_frame_address(0)) + 8) % 16;
}

// Waits, with interrupts as they are, until counter reaches target; false after about
// ten seconds of processor time stamps (several seconds on any host QEMU runs on).
inline bool spin_until(const volatile int& counter, int target) {
    unsigned long long start = read_tsc();
    while (counter < target)
        if (read_tsc() - start > (1ull << 35))
            return false;
    return true;
}

// The interval timer's channel 0, programmed raw: mode 0 raises line 0 once, count
// input cycles (1.193182 MHz) after the count is written; mode 2 raises it periodically.
void pit_one_shot(unsigned count);
void pit_periodic(unsigned count);
