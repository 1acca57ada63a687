#pragma once
#include "interrupts/guard.h"

// A critical section for the lifetime of the object. Sections never nest.
class SCOPED_CAPABILITY Secure {
public:
    Secure() ACQUIRE(guard) { guard.enter(); }
    ~Secure() RELEASE() { guard.leave(); }
    Secure(const Secure&) = delete;
    Secure& operator=(const Secure&) = delete;
};
