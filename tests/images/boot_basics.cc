// What only the real machine shows about the lowest layer: the block routines run
// as the kernel's own code, and IO_Port::inb zero-extends.
#include "boot/block.h"
#include "boot/kernel_entry.h"
#include "machine/io_port.h"
#include "tests/images/support/check.h"

void kernel_main() {
    unsigned char src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const unsigned counts[] = {0, 1, 2, 3, 4, 5, 7};
    for (unsigned count : counts) {
        unsigned char dst[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        copy_bytes(count, src, dst);
        bool ok = true;
        for (unsigned i = 0; i < 8; i++)
            ok &= dst[i] == (i < count ? src[i] : 0);
        check(ok, "copy_bytes copies exactly count bytes");
    }
    unsigned char cells[4] = {0, 0, 0, 0};
    fill_bytes(4, cells, 0x07200720);
    check(cells[0] == 0x20 && cells[1] == 0x07 && cells[2] == 0x20 && cells[3] == 0x07,
          "fill_bytes(4) stores 20 07 20 07");
    unsigned char three[4] = {0, 0, 0, 0xee};
    fill_bytes(3, three, 0x07200720);
    check(three[0] == 0x20 && three[1] == 0x20 && three[2] == 0x07 && three[3] == 0xee,
          "fill_bytes(3) stores 20 20 07");
    // Nothing answers at 0x2ff (no second serial port): the bus floats and reads 0xFF.
    check(IO_Port(0x2f8 + 7).inb() == 255, "inb of a floating port gives 255, not -1");
    finish();
}
