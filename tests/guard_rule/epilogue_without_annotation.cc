// Must be rejected: the same slip in an epilogue that does not say it holds the guard; a
// guarded operation needs proof that the guard is free, which no epilogue can give.
// rejected: v called where guard may be held
#include "interrupts/gate.h"
#include "sync/guarded_semaphore.h"

class Unmarked_Gate : public Gate {
public:
    void prologue(unsigned) override {}
    void epilogue() override { screen_lock.v(); }
};

Unmarked_Gate unmarked_gate;
