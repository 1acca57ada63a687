/*
 * The destructor body frees nothing: the stack belongs to the thread's owner.
 */
#include "threads/thread.h"

Thread::~Thread() {}
