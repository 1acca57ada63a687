// Must be rejected: an epilogue already holds the guard, so the guarded v would enter it a
// second time, and its end would free the guard in the middle of the epilogue run.
// rejected: v called while guard is held
#include "interrupts/gate.h"
#include "sync/guarded_semaphore.h"

class Wrong_Gate : public Gate {
public:
    void prologue(unsigned) override {}
    void epilogue() override REQUIRES(guard) { screen_lock.v(); }
};

Wrong_Gate wrong_gate;
