#include <gtest/gtest.h>

#include "tests/sim/sim_cpu.h"

// The simulated processor asks GoogleTest whether the running test has failed, so that a
// failure inside a halt or enable hook ends the test instead of letting it halt for ever.
namespace {
bool ask_googletest() {
    sim_cpu().test_failed = [] { return ::testing::Test::HasFailure(); };
    return true;
}
const bool asks = ask_googletest();
} // namespace
