#pragma once
#include "sync/guarded_buzzer.h"
#include "threads/customer.h"

// Base of every thread: a customer that is its own alarm clock and sleeps on itself.
class Thread : public Customer, public Guarded_Buzzer {
public:
    explicit Thread(void* stack_top) : Customer(stack_top) {}
    virtual ~Thread();
};
