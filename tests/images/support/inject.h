#pragma once
// Bytes as if from the keyboard, through the 8042's "write keyboard output buffer"
// command (0xD2): the controller raises line 1 for each, as for a key.

// One byte; returns once the keyboard's prologue has taken it.
bool inject(int byte);
bool inject_all(const int* bytes, int n);
// A key of scancode set 1 pressed and released: its make code, then its break code.
bool inject_key(int scancode);
