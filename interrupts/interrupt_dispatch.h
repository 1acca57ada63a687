#pragma once

// Called by the common entry path for every vector 0..255, interrupts disabled.
extern "C" void interrupt_dispatch(unsigned vector);
