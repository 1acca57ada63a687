#pragma once
// Bytes put into the 8042's output buffer by its own commands, as if they came from the
// keyboard (0xD2) or from the mouse (0xD3); a keyboard byte raises line 1 like a key.

constexpr int write_keyboard_buffer = 0xd2, write_mouse_buffer = 0xd3;

// Waits until the status bits in mask are all set or all clear; false after a while.
bool kbd_status(int mask, bool set);
// Writes the command and its byte, each once the controller takes input.
bool kbd_put(int command, int byte);
