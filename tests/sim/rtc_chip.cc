/*
 * Answers two ports: a write to 0x70 selects the register that accesses to 0x71 then reach, and
 * reads of register A drive both the scripted update and the return of a dead chip.
 */
#include "tests/sim/rtc_chip.h"

namespace {
constexpr int reg_a = 10, reg_c = 12, reg_d = 13;
}

bool RTC_Chip::read(int port, int& value) {
    if (port == 0x70) {
        value = 0xff; // the index register is write-only
        return true;
    }
    if (port != 0x71)
        return false;
    if (index == reg_a)
        reads_of_a++;
    // Read 1000001 of register A revives the chip and is itself answered from regs.
    if (dead && reads_of_a > 1000000) {
        dead = false;
        gave_up = true;
    }
    if (dead) {
        value = 0xff;
        return true;
    }
    value = regs[index];
    if (index == reg_a) {
        if (update_reads > 0) {
            value |= 0x80;
            update_reads--;
        }
    } else if (index == reg_c) {
        regs[reg_c] = 0;
    } else if (index < reg_a && update_reads > 0) {
        torn_reads++;
    }
    return true;
}

bool RTC_Chip::write(int port, int value) {
    if (port == 0x70) {
        // Six bits keep index inside the 64 registers.
        index = value & 0x3f;
        nmi_disabled = value & 0x80;
        return true;
    }
    if (port != 0x71)
        return false;
    if (index == reg_a)
        regs[reg_a] = value & 0x7f;
    else if (index != reg_c && index != reg_d)
        regs[index] = value;
    return true;
}
