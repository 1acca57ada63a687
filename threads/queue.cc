/*
 * Items carry their own link, so queueing allocates nothing; dequeue and remove both hand an item
 * back with next null, which callers read as unlinked.
 */
#include "threads/queue.h"

void Queue::enqueue(Chain* item) {
    item->next = nullptr;
    *tail = item;
    tail = &item->next;
}

Chain* Queue::dequeue() {
    Chain* item = head;
    if (item) {
        head = item->next;
        if (!head)
            tail = &head;
        item->next = nullptr;
    }
    return item;
}

bool Queue::remove(Chain* item) {
    if (!head)
        return false;
    if (item == head) {
        dequeue();
        return true;
    }
    Chain* prev = head;
    while (prev->next && prev->next != item)
        prev = prev->next;
    if (!prev->next)
        return false;
    prev->next = item->next;
    item->next = nullptr;
    // The removed item was last, so tail still pointed into it.
    if (!prev->next)
        tail = &prev->next;
    return true;
}
