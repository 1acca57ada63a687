#pragma once
#include "interrupts/gate.h"

// The fault gate of every vector no driver has claimed.
class Panic : public Gate {
public:
    void prologue(unsigned vector) override;
};
