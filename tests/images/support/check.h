#pragma once
// Reporting for test images: lines go to QEMU's debug console (port 0xe9), and
// finish() ends QEMU through isa-debug-exit (port 0xf4) with the verdict.

void debug_print(const char* text);
void debug_number(unsigned value, int base = 10);
// Records one check and prints "ok: what" or "FAIL: what".
bool check(bool ok, const char* what);
// Prints "N passed, N failed" and leaves QEMU: exit status 1 when all passed, 3 otherwise.
[[noreturn]] void finish();
