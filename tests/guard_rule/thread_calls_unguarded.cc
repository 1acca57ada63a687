// Must be rejected: a thread runs without the guard, so the plain p would change the
// semaphore and the ready queue while an epilogue may do the same.
// rejected: p called without guard held
#include "sync/semaphore.h"
#include "threads/thread.h"

Semaphore wrong_semaphore(1);

class Wrong_Thread : public Thread {
public:
    using Thread::Thread;
    void action() override REQUIRES(!guard) { wrong_semaphore.p(); }
};
