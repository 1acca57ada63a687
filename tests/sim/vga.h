#pragma once
// The registers of a VGA (or, with vga = false, of a CGA) as the text driver reaches them:
// CRT controller cursor location, graphics controller with a miscellaneous register whose
// read-back is configurable, the attribute controller with its index/data flip-flop,
// the sequencer (character map select) and the CGA mode control register.
// Adapter memory follows the registers: font plane 2 appears in the window at 0xa0000 only
// while the sequencer and graphics controller are set as the display code opens the planes,
// and the text window at 0xb8000 then reads 0xFF and drops writes, as on the real adapter.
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

    // Font plane 2 while it is not mapped; filled with the byte text_memory::scrub uses.
    std::vector<unsigned char> plane2 = std::vector<unsigned char>(0x10000, 0xee);

    Simulated_VGA() { attribute[0x10] = 0x0c; }
    ~Simulated_VGA();

    bool planes_open() const { return mapped_open; }
    // The font plane's bytes, wherever they are: in the window while open, else the store.
    unsigned char* font_plane();

    int cursor() const { return crt[14] * 256 + crt[15]; }
    void set_cursor(int position) {
        crt[14] = (position >> 8) & 0xff;
        crt[15] = position & 0xff;
    }

    bool read(int port, int& value) override;
    bool write(int port, int value) override;

private:
    bool mapped_open = false;
    std::vector<unsigned char> text_while_open = std::vector<unsigned char>(0x8000);
    bool registers_open_planes() const;
    void follow_mapping();

    bool flip_flop_reset = false;
    int misc_previous = 0;
    int misc_reads_since_write = 1;
};
