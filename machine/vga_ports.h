#pragma once
#include "machine/io_port.h"

// The VGA index/data register pairs that both the text and the font code program.
inline constexpr IO_Port graphics_index(0x3ce);
inline constexpr IO_Port graphics_data(0x3cf);
