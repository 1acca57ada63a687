#pragma once
#include "threads/customer.h"
#include "threads/stack.h"

// A thread of a test image: a customer with a stack of its own whose body is a function.
class Image_Thread : public Customer {
    Stack<8192> stack;
    void (*body)(Image_Thread&);

public:
    const char name;
    Image_Thread(char n, void (*b)(Image_Thread&))
        : Customer(stack.bytes + sizeof stack.bytes), body(b), name(n) {}
    void action() override { body(*this); }
    bool owns(const void* p) const {
        return p >= stack.bytes && p < stack.bytes + sizeof stack.bytes;
    }
};

inline void* stack_pointer() {
    void* esp;
    asm volatile("mov %%esp, %0" : "=r"(esp));
    return esp;
}
