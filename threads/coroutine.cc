/*
 * Prepares a coroutine's stack so that the first switch enters launch with the object.
 */
#include "threads/coroutine.h"

#include "interrupts/guard.h"

Coroutine::Coroutine(void* stack_top) {
    context_prepare(&regs, stack_top, reinterpret_cast<void*>(&launch), this);
}

void launch(Coroutine* object) {
    guard.leave();
    for (;;)
        object->action();
}
