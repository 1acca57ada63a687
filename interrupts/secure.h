#pragma once
#include "interrupts/guard.h"

// A critical section for the lifetime of the object. Sections never nest.
class Secure {
public:
    Secure() { guard.enter(); }
    ~Secure() { guard.leave(); }
    Secure(const Secure&) = delete;
    Secure& operator=(const Secure&) = delete;
};
