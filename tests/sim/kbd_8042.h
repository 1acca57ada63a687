#pragma once
// An 8042 keyboard controller with a PS/2 keyboard behind it, as ports 0x60 and 0x64 see
// them: a one-byte output buffer with the keyboard's bytes queued behind it, the
// input-buffer-full bit, and a keyboard that answers every byte written to 0x60 (0xFA by
// default, or scripted, or not at all). The answer comes right behind the byte in the
// output buffer, ahead of the keyboard's other bytes, and a write made while the input
// buffer is full is lost. The controller's command byte (0x20 reads it, 0x60 writes it)
// starts as a BIOS leaves it, 0x61: keyboard interrupt on, mouse port off, translation on.
// While the keyboard is disabled (0xAD) its bytes wait in the keyboard.
#include <deque>
#include <vector>

#include "tests/sim/port_bus.h"

class Kbd_8042 : public Simulated_Device {
public:
    // Keyboard behaviour for bytes written to port 0x60.
    bool acknowledge = true;          // answer with 0xFA when nothing is scripted
    std::deque<int> scripted_replies; // used first, one per byte written (e.g. 0xFE)
    int reply_delay = 0;              // status reads before a reply shows up
    // Controller behaviour.
    int busy_after_write = 0; // status reads with input-buffer-full after each write
    bool never_ready = false; // input buffer full for ever
    bool mode_unread = false; // no answer to 0x20

    std::vector<int> sent;                // bytes written to port 0x60
    std::vector<int> controller_commands; // bytes written to port 0x64
    int lost_writes = 0;                  // writes while the input buffer was full
    int status_reads = 0;
    int data_reads = 0;
    int leds = -1; // what the keyboard was last told by 0xED, 0xF3
    int rate = -1;
    int command_byte = 0x61;

    // A byte from the keyboard (or, with aux, from the mouse) arrives at the controller.
    void arrive(int byte, bool aux = false);
    void arrive(const std::vector<int>& bytes);
    bool has_output() const { return !output.empty(); }
    bool aux_waiting() const { return !output.empty() && output.front().aux; }
    // A mouse byte in the output buffer raises line 12 only with bit 1 of the command byte.
    bool raises_line_12() const { return aux_waiting() && (command_byte & 0x02); }
    int status() const;
    // Keyboard bytes not yet read by the driver, in the controller or held in the keyboard.
    int keyboard_bytes_waiting() const;
    // The keyboard took 0xED or 0xF3 and waits for its argument.
    bool awaiting_argument() const { return expecting != 0; }

    bool read(int port, int& value) override;
    bool write(int port, int value) override;

private:
    struct Byte {
        int value;
        bool aux;
        int visible_at; // status_reads from which it can be seen
    };
    std::deque<Byte> output;
    std::deque<int> in_keyboard; // bytes held back while the keyboard is disabled
    int busy = 0;
    int expecting = 0;         // the command whose argument comes next, or 0
    bool writing_mode = false; // the next byte at 0x60 is the command byte
    void set_command_byte(int value);
    void answer(int byte);
    int last_data = 0;
    bool visible() const { return !output.empty() && status_reads >= output.front().visible_at; }
};
