#pragma once
#include "interrupts/guard.h"
#include "threads/customer.h"
#include "threads/queue.h"

// Customers blocked until some event releases them, in arrival order.
class Waitingroom : public Queue {
public:
    virtual ~Waitingroom() REQUIRES(guard);
    virtual void remove(Customer* c) REQUIRES(guard);

protected:
    // Takes the longest waiter out of the room; null when nobody waits.
    Customer* next_customer();
    // Makes every waiter ready, front first. Needs the guard held.
    void wake_all() REQUIRES(guard);
};
