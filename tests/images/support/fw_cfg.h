#pragma once
// QEMU's firmware configuration device (-fw_cfg name=opt/...,string=...): a 16-bit
// selector port 0x510 and a byte-wide data port 0x511 that reads the selected item.

// True when the device answers with its signature "QEMU".
bool fw_cfg_present();
// Copies the named file into buffer as a NUL-terminated text, cut to size - 1 bytes;
// false when there is no device or no such file.
bool fw_cfg_file(const char* name, char* buffer, unsigned size);
// The file as a decimal number, or fallback when it is absent or not a number.
int fw_cfg_number(const char* name, int fallback);
