#pragma once
#include "threads/chain.h"

// Intrusive FIFO. While empty, tail designates the queue itself: head stands where a
// link's next stands, so enqueue writes through tail without testing for emptiness.
class Queue {
protected:
    Chain* head;
    Chain** tail;

public:
    Queue() : head(nullptr), tail(&head) {}
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    void enqueue(Chain* item);
    Chain* dequeue();
    // True when the item was in the queue and has been taken out.
    bool remove(Chain* item);
    // True when the item is the last link of this queue.
    bool ends_with(const Chain* item) const { return head && tail == &item->next; }
};
