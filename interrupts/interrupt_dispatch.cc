#include "interrupts/interrupt_dispatch.h"

void interrupt_dispatch(unsigned) {}
