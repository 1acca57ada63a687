/*
 * The functions that raise an interrupt call its table entry, and the handler returns to the ret
 * there, which leads back to the caller.
 */
#include "tests/images/support/soft_int.h"

// Four bytes per vector: CD nn (int nn; gas would shorten `int $3` to int3), C3 (ret), NOP.
asm(".pushsection .text\n"
    "soft_int_table:\n"
    ".set soft_int_vector, 0\n"
    ".rept 256\n"
    ".byte 0xcd, soft_int_vector, 0xc3, 0x90\n"
    ".set soft_int_vector, soft_int_vector + 1\n"
    ".endr\n"
    ".popsection\n");

extern "C" char soft_int_table[];

namespace {
void* entry(unsigned vector) {
    // Vector 50 lies at offset 200; the mask keeps the index inside the 256 entries.
    return soft_int_table + 4 * (vector & 0xff);
}
} // namespace

void soft_int(unsigned vector) {
    asm volatile("call *%0" : : "r"(entry(vector)) : "eax", "ecx", "edx", "memory", "cc");
}

Scratch_Registers soft_int_with(unsigned vector, Scratch_Registers regs) {
    asm volatile("call *%3"
                 : "+a"(regs.eax), "+c"(regs.ecx), "+d"(regs.edx)
                 : "r"(entry(vector))
                 : "memory", "cc");
    return regs;
}

unsigned soft_int_dispatch_argument(unsigned vector) {
    unsigned argument;
    // Call and read share one statement so that compiled code cannot push over the argument in
    // between.
    asm volatile("call *%1\n\tmovl -32(%%esp), %0"
                 : "=r"(argument)
                 : "r"(entry(vector))
                 : "eax", "ecx", "edx", "memory", "cc");
    return argument;
}
