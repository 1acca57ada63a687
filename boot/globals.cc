// Every global object of the kernel, built by the static constructors in this order.
#include "devices/cga_stream.h"
#include "devices/guarded_keyboard.h"
#include "devices/rtc.h"
#include "devices/watch.h"
#include "game/application.h"
#include "interrupts/gate_table.h"
#include "interrupts/guard.h"
#include "machine/cpu.h"
#include "machine/interrupt_controller.h"
#include "sync/bellringer.h"
#include "sync/guarded_semaphore.h"
#include "threads/guarded_organizer.h"
#include "threads/stack.h"

CGA_Stream console;
Guarded_Keyboard keyboard;
CPU cpu;
Interrupt_Controller interrupt_controller;
Gate_Table gate_table;
Guard guard;
// Until the game exists, the demo application is the first thread; its stack comes first.
Stack<16384> application_stack;
Application application(application_stack.top());
Guarded_Organizer organizer;
Watch watch(100000);
Guarded_Semaphore screen_lock(1);
Bellringer bellringer;
RTC rtc;
