#include "devices/rtc.h"

#include "interrupts/gate_table.h"
#include "interrupts/guard.h"
#include "machine/cpu.h"
#include "machine/interrupt_controller.h"
#include "machine/interrupt_numbers.h"
#include "machine/io_port.h"
#include "sync/bellringer.h"

namespace {
const IO_Port index_port(0x70), data_port(0x71);

constexpr int register_a = 10, register_b = 11, register_c = 12;
constexpr int update_in_progress = 0x80;
// 32.768 kHz time base, rate 7: 32768 / 2^6 = 512 interrupts a second.
constexpr int rate_512_hz = 0x27;
constexpr int periodic_enable = 0x40;
// An update keeps the flag set for at most 2228 us (244 us warning, 1984 us update). A
// register read is two port accesses, some 2 us on the ISA bus, so the bound leaves room
// for far faster buses, while a missing chip, whose registers read 0xFF, holds interrupts
// off for about 130 ms once.
constexpr int update_wait_reads = 0x10000;
} // namespace

// Bit 7 of the index port masks the NMI on the PC; register numbers leave it clear.
int RTC::readrtcregister(int reg) {
    index_port.outb(reg);
    return data_port.inb();
}

void RTC::writertcregister(int reg, int value) {
    index_port.outb(reg);
    data_port.outb(value & 0xff);
}

// Reading register C clears a flag left pending; until then the chip raises nothing more.
void RTC::install() {
    tick_count = 0;
    writertcregister(register_a, rate_512_hz);
    writertcregister(register_b, readrtcregister(register_b) | periodic_enable);
    readrtcregister(register_c);
    gate_table.attach(CLOCK_VECTOR, this);
    interrupt_controller.unmask(CLOCK_LINE);
}

void RTC::prologue(unsigned) {
    tick_count++;
    readrtcregister(register_c);
    interrupt_controller.end_of_interrupt(CLOCK_LINE);
    guard.post(this);
}

void RTC::epilogue() {
    bellringer.check();
}

// With interrupts off, no prologue can slip between an index write and its data read.
// Once the wait is used up, the registers are read anyway.
void RTC::read_time(int& year, int& month, int& day, int& hour, int& minute, int& second) {
    cpu.disable_int();
    for (int reads = 0; reads < update_wait_reads; reads++)
        if (!(readrtcregister(register_a) & update_in_progress))
            break;
    year = readrtcregister(9);
    month = readrtcregister(8);
    day = readrtcregister(7);
    hour = readrtcregister(4);
    minute = readrtcregister(2);
    second = readrtcregister(0);
    cpu.enable_int();
}
