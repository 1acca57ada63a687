// Every global object of the kernel, built by the static constructors in this order.
#include "devices/rtc.h"
#include "machine/cpu.h"
#include "sync/bellringer.h"

CPU cpu;
Bellringer bellringer;
RTC rtc;
