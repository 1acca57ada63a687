#pragma once
#include "threads/customer.h"

// A thread of a test image: a customer with a stack of its own whose body is a function.
class Image_Thread : public Customer {
    alignas(16) unsigned char stack[8192];
    void (*body)(Image_Thread&);

public:
    const char name;
    Image_Thread(char n, void (*b)(Image_Thread&))
        : Customer(stack + sizeof stack), body(b), name(n) {}
    void action() override { body(*this); }
    bool owns(const void* p) const { return p >= stack && p < stack + sizeof stack; }
};

inline void* stack_pointer() {
    void* esp;
    asm volatile("mov %%esp, %0" : "=r"(esp));
    return esp;
}
