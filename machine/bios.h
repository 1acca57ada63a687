#pragma once

// The BIOS warm-boot flag at physical 0x472 (placed by the linker script):
// 0x1234 tells the BIOS to skip the memory test on the next reset.
extern "C" volatile unsigned short bios_warm_boot_flag;
