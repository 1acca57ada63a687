/*
 * Defines the font table; the included header's extern declaration gives this const array external
 * linkage.
 */
#include "machine/cga_display.h"

const char builtin_font[95 * 16] = {};
