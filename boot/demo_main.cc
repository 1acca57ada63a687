// The demo image: the system start readies the demo application in place of the game.
#include "boot/boot_screen.h"
#include "boot/kernel_entry.h"
#include "boot/system_start.h"
#include "game/application.h"
#include "threads/stack.h"

Stack<16384> application_stack;
Application application(application_stack.top());

void kernel_main() {
    boot_screen(console);
    start_system(application);
}
