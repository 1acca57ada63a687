// The machine as the start-up code hands it to kernel_main: header, descriptor tables,
// segment registers, boot stack, interrupt flag and controller masks, read back from
// the processor and the controllers themselves.
#include "boot/kernel_entry.h"
#include "machine/io_port.h"
#include "tests/images/support/check.h"
#include "tests/images/support/machine_state.h"

extern "C" char boot_stack[];

namespace {
// Packed because sgdt and sidt store six bytes, a 16-bit limit directly followed by the 32-bit
// base. With normal alignment base would sit at offset 4 and be read wrongly.
struct [[gnu::packed]] Table_Register {
    unsigned short limit;
    const unsigned char* base;
};

bool bytes_are(const unsigned char* at, const unsigned char* want, int n) {
    for (int i = 0; i < n; i++)
        if (at[i] != want[i])
            return false;
    return true;
}

// Only the first letter counts, and whatever is not c, d, e, f or g reads SS. The switch is needed
// because a segment register is fixed in the instruction and cannot be chosen at run time.
unsigned short selector_of(const char* which) {
    unsigned short s = 0;
    switch (which[0]) {
    case 'c':
        asm volatile("mov %%cs, %0" : "=r"(s));
        break;
    case 'd':
        asm volatile("mov %%ds, %0" : "=r"(s));
        break;
    case 'e':
        asm volatile("mov %%es, %0" : "=r"(s));
        break;
    case 'f':
        asm volatile("mov %%fs, %0" : "=r"(s));
        break;
    case 'g':
        asm volatile("mov %%gs, %0" : "=r"(s));
        break;
    default:
        asm volatile("mov %%ss, %0" : "=r"(s));
        break;
    }
    return s;
}

// Vectors at which the stub is expected to find an error code on the stack; interrupt_table uses
// this to pick the form of the stub's first instruction.
bool has_error_code(unsigned v) {
    return v == 8 || (v >= 10 && v <= 14) || v == 17;
}

void header() {
    const unsigned char* image = reinterpret_cast<const unsigned char*>(0x100000);
    const unsigned char nops[3] = {0x90, 0x90, 0x90};
    // Bytes 1 to 4 are the jump's displacement, which depends on where the target is linked, so
    // they are left out of the comparison.
    check(image[0] == 0xe9 && bytes_are(image + 5, nops, 3),
          "the image starts with a 5-byte jump and three NOPs");
    const unsigned* words = reinterpret_cast<const unsigned*>(image + 8);
    // The three words must add up to 0 modulo 2^32: 0x1badb002 + 3 + 0xe4524ffb = 0x100000000.
    check(words[0] == 0x1badb002 && words[1] == 3 && words[2] == 0xe4524ffb,
          "Multiboot header 8 bytes in: magic, flags 3, checksum");
}

void segments() {
    Table_Register gdtr;
    asm volatile("sgdt %0" : "=m"(gdtr));
    const unsigned char want[5][8] = {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0xff, 0xff, 0, 0, 0, 0x9a, 0xcf, 0},
        {0xff, 0xff, 0, 0, 0, 0x92, 0xcf, 0},
        {0xff, 0xff, 0, 0, 0x09, 0x92, 0, 0},
        {0xff, 0xff, 0, 0, 0x09, 0x9a, 0, 0},
    };
    // A table limit is the offset of the last valid byte: 5 descriptors of 8 bytes give 39.
    check(gdtr.limit == 39, "segment table limit 39");
    // Loading a selector sets the accessed bit, bit 0 of the type byte; the rest is as built.
    bool same = true;
    for (int i = 0; i < 5; i++) {
        unsigned char d[8];
        for (int b = 0; b < 8; b++)
            d[b] = gdtr.base[8 * i + b];
        // A loaded code segment reads back as 0x9b and is compared as 0x9a. The null descriptor is
        // compared unchanged, so a stray bit there still fails.
        if (i > 0)
            d[5] &= 0xfe;
        same &= bytes_are(d, want[i], 8);
    }
    check(same, "the five segment descriptors, byte for byte (accessed bit aside)");

    const char* const data_registers[] = {"ds", "es", "fs", "gs", "ss"};
    bool data = true;
    for (const char* r : data_registers)
        data &= selector_of(r) == 0x10;
    // A selector here is the descriptor's index times 8: entry 1 is the code segment, entry 2 the
    // data segment.
    check(selector_of("cs") == 0x08 && data, "CS holds 0x08, DS ES FS GS SS hold 0x10");
}

// Each gate must lead to the stub of its own vector: its first instruction saves EAX
// (push, or exchange with the error code), the second loads the vector into AL.
void interrupt_table() {
    Table_Register idtr;
    asm volatile("sidt %0" : "=m"(idtr));
    check(idtr.limit == 0x7ff, "interrupt table limit 0x7FF");
    bool layout = true, own_stub = true;
    for (unsigned v = 0; v < 256; v++) {
        const unsigned char* gate = idtr.base + 8 * v;
        layout &= gate[2] == 0x08 && gate[3] == 0 && gate[4] == 0 && gate[5] == 0x8e;
        // A gate splits its target address: bytes 0 and 1 hold the low half, bytes 6 and 7 the
        // high half. Bytes 00 12 and 10 00 give 0x00101200.
        unsigned target = gate[0] | gate[1] << 8 | gate[6] << 16 | gate[7] << 24;
        const unsigned char* stub = reinterpret_cast<const unsigned char*>(target);
        const unsigned char push[1] = {0x50}, exchange[3] = {0x87, 0x04, 0x24};
        // n is the length of the saving instruction, so stub[n] is the opcode of the load into AL
        // and stub[n + 1] its operand. Vector 14 expects 87 04 24 b0 0e, vector 32 expects 50 b0
        // 20.
        int n = has_error_code(v) ? 3 : 1;
        bool saves = has_error_code(v) ? bytes_are(stub, exchange, 3) : bytes_are(stub, push, 1);
        own_stub &= saves && stub[n] == 0xb0 && stub[n + 1] == v;
    }
    check(layout, "all 256 gates: selector 0x0008, present 32-bit interrupt gates (0x8E)");
    check(own_stub, "gate i points at the stub that loads vector i");
}

void processor_and_controllers() {
    check(!interrupts_enabled(), "kernel_main starts with interrupts disabled");
    char here;
    // The address of a local variable stands in for the stack pointer.
    check(&here > boot_stack && &here < boot_stack + 4096, "kernel_main runs on the boot stack");
    check(entry_alignment() == 0, "kernel_main's calls find the stack aligned to 16 bytes");
    // 0xfb clears only bit 2, the line on which the slave reports to the master.
    check(IO_Port(0x21).inb() == 0xfb && IO_Port(0xa1).inb() == 0xff,
          "every interrupt line masked but the cascade");
}

int entries;
} // namespace

void kernel_main() {
    // Counts the calls, so that a kernel_entry(0) that did reach kernel_main comes straight back
    // and fails the check below instead of running the tests again.
    if (++entries > 1)
        return;
    processor_and_controllers();
    header();
    segments();
    interrupt_table();
    // The order matters: && makes the call first, and only then is entries read.
    check(kernel_entry(0) == 0 && entries == 1, "kernel_entry(0) returns 0 without kernel_main");
    finish();
}
