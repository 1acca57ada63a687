/*
 * Shows the boot screen, then starts the system with the game as first thread.
 */
#include "boot/boot_screen.h"
#include "boot/kernel_entry.h"
#include "boot/system_start.h"
#include "game/rowbreaker.h"

void kernel_main() {
    boot_screen(console);
    start_system(game);
}
