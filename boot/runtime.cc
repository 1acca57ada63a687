// What the compiler expects of a C++ run-time. The kernel has no heap and never
// shuts down: nothing is freed and no destructor of a global object ever runs.
#include "boot/kernel_entry.h"

extern "C" {
void* __dso_handle = nullptr;

int __cxa_atexit(void (*)(void*), void*, void*) {
    return 0;
}

void __cxa_pure_virtual() {}
}

void operator delete(void*) noexcept {}
void operator delete(void*, unsigned) noexcept {}
