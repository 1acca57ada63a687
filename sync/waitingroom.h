#pragma once
#include "threads/customer.h"
#include "threads/queue.h"

// Customers blocked until some event releases them, in arrival order.
class Waitingroom : public Queue {
public:
    virtual ~Waitingroom();
    virtual void remove(Customer* c);
};
