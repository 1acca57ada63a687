#pragma once
#include "threads/thread.h"

// Installs the devices and hands the processor to the scheduler with first as the only
// ready thread. Never returns.
[[noreturn]] void start_system(Thread& first) REQUIRES(!guard);
