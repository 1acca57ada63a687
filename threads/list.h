#pragma once
#include "threads/queue.h"

// A queue that can also be read and extended at the front and in the middle.
class List : public Queue {
public:
    Chain* first() const { return head; }
    void insert_first(Chain* item);
    void insert_after(Chain* after, Chain* item);
};
