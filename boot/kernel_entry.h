#pragma once
#include "interrupts/guard.h"

// Called by the start-up code with 1 once the global objects are built.
extern "C" int kernel_entry(int flag) REQUIRES(!guard);

// The kernel proper: the boot screen, then the system start. Never returns.
void kernel_main() REQUIRES(!guard);
