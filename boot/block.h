/*
 * Block copy and fill counted in bytes, plus uppercase hex digit decoding.
 */
#pragma once

void copy_bytes(unsigned count, const void* source, void* destination);
void fill_bytes(unsigned count, void* destination, unsigned pattern);
int hex_digit_value(char c);
