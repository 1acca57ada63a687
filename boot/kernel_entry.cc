/*
 * A zero flag returns at once without running the kernel.
 */
#include "boot/kernel_entry.h"

int kernel_entry(int flag) {
    if (flag)
        kernel_main();
    return 0;
}
