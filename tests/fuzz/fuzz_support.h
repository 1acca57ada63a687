#pragma once
// What every fuzz target shares: the input as a stream of small decisions, and the
// properties, whose first failure names itself and aborts, so that libFuzzer keeps the
// input. The simulated machine's logs are emptied between inputs, as they would
// otherwise grow with every run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/sim/port_bus.h"
#include "tests/sim/sim_context.h"
#include "tests/sim/sim_cpu.h"

// Reads the input byte by byte; past its end every read is 0, and done() says so.
class Fuzz_Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

public:
    Fuzz_Input(const uint8_t* d, size_t n) : data(d), size(n) {}
    bool done() const { return at >= size; }
    int byte() { return at < size ? data[at++] : 0; }
    // A number below n (n <= 256).
    int below(int n) { return byte() % n; }
};

[[noreturn]] inline void property_broken(const char* property, const char* file, int line) {
    std::fprintf(stderr, "property broken: %s (%s:%d)\n", property, file, line);
    std::fflush(stderr);
    std::abort();
}

#define PROPERTY(holds, property)                                                                  \
    do {                                                                                           \
        if (!(holds))                                                                              \
            property_broken(property, __FILE__, __LINE__);                                         \
    } while (0)

inline void fresh_machine() {
    port_bus().clear_log();
    context_log().clear();
    sim_cpu().reset();
}
