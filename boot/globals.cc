// Every global object of the kernel, built by the static constructors in this order.
#include "machine/cpu.h"

CPU cpu;
