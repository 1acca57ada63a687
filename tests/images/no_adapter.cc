// qemu: -vga none
// A PC without display adapter: the CRT controller floats and its cursor registers read
// 0xFF. The boot screen must still place its rows from the top instead of from cell 65535.
#include "boot/boot_screen.h"
#include "boot/kernel_entry.h"
#include "devices/cga_stream.h"
#include "machine/io_port.h"
#include "tests/images/support/check.h"

void kernel_main() {
    IO_Port(0x3d4).outb(14);
    check(IO_Port(0x3d5).inb() == 0xff, "the cursor register reads 0xFF");
    check(!console.is_vga(), "no VGA is found");
    boot_screen(console);
    int x, y;
    console.getpos(x, y);
    check(x == 0 && y == 7, "the boot screen ends on row 7, below message, picture and title");
    finish();
}
