// A loader that copies only the file-backed part of the image (as v86's does after a warm
// reboot) leaves in .bss whatever the previous run wrote there. The first run fills .bss
// with a pattern and enters the image again at its first byte, as such a loader would;
// the second run must find its zero-initialised data zero.
#include "boot/kernel_entry.h"
#include "tests/images/support/check.h"

extern "C" char __bss_start[], __bss_end[];

namespace {
// In .data, so the second run can tell itself from the first.
volatile unsigned run = 1;
// In .bss: nothing in the start-up path writes them.
volatile unsigned char probe[512];
volatile unsigned marker;
} // namespace

void kernel_main() {
    if (run == 1) {
        run = 2;
        // As the loader leaves the machine: interrupts off, EAX the Multiboot magic. The
        // fill runs on registers alone, since the stack itself lies in .bss.
        asm volatile("cli\n\t"
                     "mov %0, %%edi\n\t"
                     "mov %1, %%ecx\n\t"
                     "sub %%edi, %%ecx\n\t"
                     "mov $0xa5, %%al\n\t"
                     "rep stosb\n\t"
                     "mov $0x2badb002, %%eax\n\t"
                     "jmp startup"
                     :
                     : "r"(__bss_start), "r"(__bss_end)
                     : "eax", "ecx", "edi", "memory");
    }
    bool zero = marker == 0;
    for (unsigned i = 0; i < sizeof probe; i++)
        zero &= probe[i] == 0;
    check(run == 2, "the image was entered a second time");
    check(zero, "zero-initialised data reads zero although the last run left a pattern there");
    finish();
}
