#pragma once
#include "machine/io_port.h"
#include "machine/key.h"

// A PS/2 keyboard behind an 8042 controller, in scancode set 1 with a German layout in code
// page 437. It fetches one byte per call of poll and knows nothing of interrupts.
class Kbd_Controller {
    unsigned char raw_code;
    unsigned char prefix;
    Key pending;
    unsigned char led_state;
    // Lock keys pressed and not yet released, as LED bits: a held key repeats its make code.
    unsigned char locks_held;
    const IO_Port command_port;
    const IO_Port data_port;
    // Scancodes that arrived while a command waited for its acknowledge, oldest first;
    // poll decodes them before anything newer. They raise no interrupt of their own.
    unsigned char held[8];
    unsigned char held_first;
    unsigned char held_count;

    static constexpr int table_size = 89;
    static const unsigned char plain_table[table_size];
    static const unsigned char shifted_table[table_size];
    static const unsigned char altgr_table[table_size];
    static const unsigned char keypad_ascii[13];
    static const unsigned char keypad_scancode[13];

    enum Reply { acknowledged, resend_requested, silent };

public:
    Kbd_Controller();
    Kbd_Controller(const Kbd_Controller&) = delete;
    Kbd_Controller& operator=(const Kbd_Controller&) = delete;

    // Decodes one byte: a held one, else the one waiting at the data port. The make code
    // of any key but Shift, Ctrl, Alt and the three lock keys completes a key, and so does
    // Num Lock with the left Ctrl held (the Pause key). Anything else gives an invalid key:
    // releases, prefix bytes, and those keys alone, which only change the modifier and
    // lock bits that the next complete key carries.
    Key poll();
    // Bytes a handshake took out are waiting for poll.
    bool holding() const { return held_count != 0; }
    void reboot();
    void set_repeat_rate(int speed, int delay);
    void set_led(char led, bool on);

private:
    void set_up_controller();
    bool controller_command(unsigned char command, int& budget);
    bool read_controller(unsigned char& byte, int& budget);
    void take_waiting();
    bool fetch(unsigned char& byte);
    bool decode();
    bool press_lock(unsigned char lock);
    static unsigned char lock_of(unsigned char code);
    void translate();
    bool send_command(unsigned char byte);
    bool wait_until_ready(int& budget);
    Reply await_reply(int& budget);
    void hold(unsigned char byte);
    bool take_held(unsigned char& byte);
};
