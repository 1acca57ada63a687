/*
 * Links items in at the front or middle and keeps tail at the last link.
 */
#include "threads/list.h"

void List::insert_first(Chain* item) {
    if (!head) {
        enqueue(item);
        return;
    }
    item->next = head;
    head = item;
}

void List::insert_after(Chain* after, Chain* item) {
    item->next = after->next;
    after->next = item;
    if (tail == &after->next)
        tail = &item->next;
}
