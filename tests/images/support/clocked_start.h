#pragma once
class RTC;
class Thread;

// Starts threads as the system start does: interrupts on, first ready, the timer
// preempting and clock ticking the bells. Should the scheduler return, the image fails.
[[noreturn]] void clocked_start(Thread& first, RTC& clock);
