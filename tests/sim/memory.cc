// The adapter's memory at its real addresses: font plane window 0xa0000 and text
// memory 0xb8000..0xbffff, mapped before any global object is constructed.
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>

__attribute__((constructor(101))) static void map_adapter_memory() {
    void* want = reinterpret_cast<void*>(0xa0000);
    void* got = mmap(want, 0x20000, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (got != want) {
        std::perror("mapping 0xa0000..0xbffff for the simulated adapter");
        std::exit(1);
    }
}

// The warm-boot flag lives in the BIOS data area on the PC; here it is a variable.
#include "machine/bios.h"

volatile unsigned short bios_warm_boot_flag = 0;
