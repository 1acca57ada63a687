/*
 * Prints text and numbers byte by byte to the debug port, keeps the running tally of checks, and
 * turns that tally into the exit code.
 */
#include "tests/images/support/check.h"

#include "machine/cpu.h"
#include "machine/io_port.h"

namespace {
int passed, failed;
}

void debug_print(const char* text) {
    IO_Port console(0xe9);
    while (*text)
        console.outb(*text++);
}

void debug_number(unsigned value, int base) {
    // Sized for 32 binary digits; digits come out lowest first and are reversed below. The do loop
    // makes 0 print as "0".
    char digits[33];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value);
    char text[35];
    int i = 0;
    if (base == 16) {
        text[i++] = '0';
        text[i++] = 'x';
    }
    while (n)
        text[i++] = digits[--n];
    text[i] = 0;
    debug_print(text);
}

bool check(bool ok, const char* what) {
    debug_print(ok ? "ok: " : "FAIL: ");
    debug_print(what);
    debug_print("\n");
    (ok ? passed : failed)++;
    return ok;
}

void finish() {
    debug_number(passed);
    debug_print(" passed, ");
    debug_number(failed);
    debug_print(" failed\n");
    cpu.disable_int();
    // The device exits with twice the value plus one, hence 1 or 3.
    IO_Port(0xf4).outb(failed ? 1 : 0);
    for (;;)
        cpu.halt();
}
