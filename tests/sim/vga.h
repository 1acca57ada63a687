#pragma once
// The registers of a VGA (or, with vga = false, of a CGA) as the text driver reaches them:
// CRT controller cursor location, graphics controller with a miscellaneous register whose
// read-back is configurable, the attribute controller with its index/data flip-flop,
// the sequencer (character map select) and the CGA mode control register.
#include <functional>
#include <vector>

#include "tests/sim/port_bus.h"

class Simulated_VGA : public Simulated_Device {
public:
    // How the miscellaneous register answers after it has been written: with the new
    // value, with the old one on the first read only, or never changing.
    enum class Misc { echo, echo_on_second_read, fixed };

    bool vga = true; // false: only the CGA's CRT controller and mode register answer
    Misc misc_behaviour = Misc::echo;
    int misc = 0x0e; // graphics register 6: text memory at 0xb8000

    int graphics_index = 0;
    int graphics[9] = {};
    int sequencer_index = 0;
    int sequencer[5] = {};
    int crt_index = 0;
    int crt[0x19] = {};
    int cga_mode = -1;               // last value written to 0x3d8
    std::vector<int> cursor_history; // cursor location each time its low byte is written

    bool attribute_data_next = false; // flip-flop: the next 0x3c0 write is data
    int attribute_index = 0;
    bool palette_source = true; // bit 0x20 of the last index write: screen on
    int attribute[0x15] = {};
    int attribute_writes_out_of_step = 0; // 0x3c0 writes not preceded by a flip-flop reset

    // Runs when the sequencer is put into synchronous reset (font plane switches).
    std::function<void()> on_sequencer_reset;

    Simulated_VGA() { attribute[0x10] = 0x0c; }

    int cursor() const { return crt[14] * 256 + crt[15]; }
    void set_cursor(int position) {
        crt[14] = (position >> 8) & 0xff;
        crt[15] = position & 0xff;
    }

    bool read(int port, int& value) override;
    bool write(int port, int value) override;

private:
    bool flip_flop_reset = false;
    int misc_previous = 0;
    int misc_reads_since_write = 1;
};
