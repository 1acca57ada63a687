#pragma once
#include <gtest/gtest.h>

#include <optional>

#include "machine/cga_display.h"
#include "tests/sim/port_bus.h"
#include "tests/sim/text_memory.h"
#include "tests/sim/vga.h"

// Every test builds its own display against a freshly configured adapter, because the
// VGA test runs in the constructor.
struct Adapter_Test : ::testing::Test {
    Simulated_VGA adapter;
    std::optional<Attached> attached;
    std::optional<CGA_Display> display;

    CGA_Display& start(bool vga = true) {
        adapter.vga = vga;
        attached.emplace(adapter);
        display.emplace();
        text_memory::scrub();
        port_bus().clear_log();
        return *display;
    }
};
