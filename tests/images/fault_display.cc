// The fault display of a processor exception, which stops the machine: the host boots
// this image once per vector, passed as -fw_cfg name=opt/vector,string=N (or "divide"
// for a real division by zero), and reads the screen.
// Without a vector the image only checks its fw_cfg reader and finishes.
#include "boot/kernel_entry.h"
#include "tests/images/support/check.h"
#include "tests/images/support/fw_cfg.h"
#include "tests/images/support/soft_int.h"

namespace {
volatile unsigned zero;
} // namespace

void kernel_main() {
    char vector[16];
    if (!fw_cfg_file("opt/vector", vector, sizeof vector)) {
        check(fw_cfg_present(), "fw_cfg answers with its signature");
        char none[4];
        check(!fw_cfg_file("opt/no-such-file", none, sizeof none), "an absent file is not found");
        finish();
    }
    debug_print("raising ");
    debug_print(vector);
    debug_print("\n");
    if (vector[0] == 'd') {
        unsigned q = 1, r = 0;
        asm volatile("divl %2" : "+a"(q), "+d"(r) : "m"(zero) : "memory");
    } else {
        soft_int(static_cast<unsigned>(fw_cfg_number("opt/vector", 255)));
    }
    check(false, "the fault gate returned from a processor exception");
    finish();
}
