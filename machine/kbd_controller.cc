#include "machine/kbd_controller.h"

#include "machine/bios.h"

namespace {
constexpr int output_full = 0x01;
constexpr int input_full = 0x02;
constexpr int from_aux = 0x20;

constexpr unsigned char prefix_e0 = 0xe0;
constexpr unsigned char prefix_e1 = 0xe1;
constexpr unsigned char break_bit = 0x80;

constexpr unsigned char cmd_set_leds = 0xed;
constexpr unsigned char cmd_set_rate = 0xf3;
constexpr unsigned char reply_ack = 0xfa;
constexpr unsigned char reply_resend = 0xfe;
constexpr unsigned char ctl_pulse_reset = 0xfe;
constexpr unsigned char ctl_read_mode = 0x20;
constexpr unsigned char ctl_write_mode = 0x60;
constexpr unsigned char ctl_disable_aux = 0xa7;
constexpr unsigned char ctl_disable_keyboard = 0xad;
constexpr unsigned char ctl_enable_keyboard = 0xae;
// Bits of the controller's command byte. The driver sets those it relies on rather than
// keeping what the firmware left: after a warm reset a BIOS may leave translation off,
// and the keyboard's set 2 codes then arrive untranslated.
constexpr unsigned char mode_keyboard_interrupt = 0x01;
constexpr unsigned char mode_aux_interrupt = 0x02;
constexpr unsigned char mode_keyboard_disabled = 0x10;
constexpr unsigned char mode_translate = 0x40;
constexpr unsigned char mode_relied_on =
    mode_keyboard_interrupt | mode_aux_interrupt | mode_translate;

// Status reads one command may spend, in all its waits and resends together. A port read
// costs about 1 us on ISA, so this is some 65 ms, three times the 20 ms a PS/2 keyboard
// has to answer; a machine without keyboard loses four of them, a quarter second, at start.
constexpr int command_budget = 0x10000;
constexpr int command_attempts = 3;
// Status reads one poll may spend on bytes from the auxiliary port; a floating bus, which
// reads 0xFF, looks like an endless stream of them.
constexpr int aux_bytes_dropped = 16;

constexpr unsigned char code_shift_left = 42, code_shift_right = 54, code_alt = 56, code_ctrl = 29,
                        code_caps_lock = 58, code_num_lock = 69, code_scroll_lock = 70,
                        code_minus = 53;
constexpr unsigned char led_scroll = 1, led_num = 2, led_caps = 4;
} // namespace

Kbd_Controller::Kbd_Controller()
    : raw_code(0), prefix(0), pending(), led_state(0), locks_held(0), command_port(0x64),
      data_port(0x60), held(), held_first(0), held_count(0) {
    set_up_controller();
    set_led(led_caps, false);
    set_led(led_scroll, false);
    set_led(led_num, false);
    set_repeat_rate(0, 0);
}

// Scancodes that a command handshake took out are older than the byte at the port.
Key Kbd_Controller::poll() {
    if (!take_held(raw_code) && !fetch(raw_code))
        return Key();
    return decode() ? pending : Key();
}

// A byte from the auxiliary port would block the keyboard behind it and raises no keyboard
// interrupt, so it is read and dropped, in front of the keyboard's byte and right behind
// it. A keyboard byte behind this one is left for its own interrupt.
bool Kbd_Controller::fetch(unsigned char& byte) {
    bool got = false;
    for (int reads = 0; reads < aux_bytes_dropped; reads++) {
        int status = command_port.inb();
        if (!(status & output_full) || (got && !(status & from_aux)))
            break;
        unsigned char read = static_cast<unsigned char>(data_port.inb());
        if (!(status & from_aux)) {
            byte = read;
            got = true;
        }
    }
    return got;
}

bool Kbd_Controller::decode() {
    if (raw_code == prefix_e0 || raw_code == prefix_e1) {
        prefix = raw_code;
        return false;
    }
    bool complete = false;
    if (raw_code & break_bit) {
        raw_code &= ~break_bit;
        if (raw_code == code_shift_left || raw_code == code_shift_right)
            pending.shift(false);
        else if (raw_code == code_alt)
            prefix == prefix_e0 ? pending.alt_right(false) : pending.alt_left(false);
        else if (raw_code == code_ctrl)
            prefix == prefix_e0 ? pending.ctrl_right(false) : pending.ctrl_left(false);
        locks_held &= ~lock_of(raw_code);
    } else if (raw_code == code_shift_left || raw_code == code_shift_right) {
        pending.shift(true);
    } else if (raw_code == code_alt) {
        prefix == prefix_e0 ? pending.alt_right(true) : pending.alt_left(true);
    } else if (raw_code == code_ctrl) {
        prefix == prefix_e0 ? pending.ctrl_right(true) : pending.ctrl_left(true);
    } else if (raw_code == code_caps_lock) {
        if (press_lock(led_caps)) {
            pending.caps_lock(!pending.caps_lock());
            set_led(led_caps, pending.caps_lock());
        }
    } else if (raw_code == code_scroll_lock) {
        if (press_lock(led_scroll)) {
            pending.scroll_lock(!pending.scroll_lock());
            set_led(led_scroll, pending.scroll_lock());
        }
    } else if (raw_code == code_num_lock && !pending.ctrl_left()) {
        if (press_lock(led_num)) {
            pending.num_lock(!pending.num_lock());
            set_led(led_num, pending.num_lock());
        }
    } else {
        translate();
        complete = true;
    }
    prefix = 0;
    return complete;
}

// True for the first make code of a press, false for the repetitions while it is held.
bool Kbd_Controller::press_lock(unsigned char lock) {
    bool first = !(locks_held & lock);
    locks_held |= lock;
    return first;
}

unsigned char Kbd_Controller::lock_of(unsigned char code) {
    return code == code_caps_lock     ? led_caps
           : code == code_num_lock    ? led_num
           : code == code_scroll_lock ? led_scroll
                                      : 0;
}

void Kbd_Controller::translate() {
    if (raw_code == code_minus && prefix == prefix_e0) {
        pending.ascii('/');
        pending.scancode(8);
        return;
    }
    if (pending.num_lock() && prefix == 0 && raw_code >= 71 && raw_code <= 83) {
        pending.ascii(keypad_ascii[raw_code - 71]);
        pending.scancode(keypad_scancode[raw_code - 71]);
        return;
    }
    bool letter_row = (raw_code >= 16 && raw_code <= 26) || (raw_code >= 30 && raw_code <= 40) ||
                      (raw_code >= 44 && raw_code <= 50);
    const unsigned char* table = plain_table;
    if (pending.alt_right())
        table = altgr_table;
    else if (pending.shift() || (pending.caps_lock() && letter_row))
        table = shifted_table;
    // Keys beyond the layout (Windows and menu keys, codes up to 0x7f) have no character.
    pending.ascii(raw_code < table_size ? table[raw_code] : 0);
    pending.scancode(raw_code);
}

// A mouse byte in the output buffer keeps every keyboard byte out until someone reads it,
// and raises line 12, not line 1: the mouse port is disabled, and should a byte come all
// the same, its interrupt is enabled so that the keyboard's gate on line 12 drops it. The
// keyboard's interrupt and the translation to set 1 are switched on whatever the firmware
// left in the command byte. The keyboard waits meanwhile. What is left in the buffer is
// taken out once the controller has taken the disable command (its input buffer empty),
// so the byte read back is the command byte; only a scancode still on the wire at that
// moment could come between.
void Kbd_Controller::set_up_controller() {
    int budget = command_budget;
    if (!controller_command(ctl_disable_keyboard, budget))
        return;
    bool taken = wait_until_ready(budget);
    take_waiting();
    unsigned char mode;
    if (taken && controller_command(ctl_disable_aux, budget) &&
        controller_command(ctl_read_mode, budget) && read_controller(mode, budget) &&
        controller_command(ctl_write_mode, budget) && wait_until_ready(budget)) {
        data_port.outb(
            static_cast<unsigned char>((mode | mode_relied_on) & ~mode_keyboard_disabled));
        return;
    }
    // The failed step may have spent the budget; the keyboard must not stay disabled.
    budget = command_budget;
    controller_command(ctl_enable_keyboard, budget);
}

bool Kbd_Controller::controller_command(unsigned char command, int& budget) {
    if (!wait_until_ready(budget))
        return false;
    command_port.outb(command);
    return true;
}

// The controller's answer skips any mouse byte in front of it.
bool Kbd_Controller::read_controller(unsigned char& byte, int& budget) {
    while (budget > 0) {
        budget--;
        int status = command_port.inb();
        if ((status & output_full) && !(status & from_aux)) {
            byte = static_cast<unsigned char>(data_port.inb());
            return true;
        }
        if (status & output_full)
            data_port.inb();
    }
    return false;
}

// Bytes already in the buffer: scancodes are kept for poll, mouse bytes dropped.
void Kbd_Controller::take_waiting() {
    for (int reads = 0; reads < aux_bytes_dropped + int(sizeof held); reads++) {
        int status = command_port.inb();
        if (!(status & output_full))
            return;
        unsigned char byte = static_cast<unsigned char>(data_port.inb());
        if (!(status & from_aux))
            hold(byte);
    }
}

void Kbd_Controller::reboot() {
    bios_warm_boot_flag = 0x1234;
    int budget = command_budget;
    wait_until_ready(budget);
    command_port.outb(ctl_pulse_reset);
}

void Kbd_Controller::set_repeat_rate(int speed, int delay) {
    if (speed < 0 || speed > 31 || delay < 0 || delay > 3)
        return;
    if (send_command(cmd_set_rate))
        send_command(static_cast<unsigned char>(delay * 32 + speed));
}

void Kbd_Controller::set_led(char led, bool on) {
    if (led != led_scroll && led != led_num && led != led_caps)
        return;
    led_state = static_cast<unsigned char>(on ? led_state | led : led_state & ~led);
    if (send_command(cmd_set_leds))
        send_command(led_state);
}

// A keyboard that asks for a resend gets the byte again; one that stays silent is given
// up for this command instead of being asked again and again.
bool Kbd_Controller::send_command(unsigned char byte) {
    int budget = command_budget;
    for (int attempt = 0; attempt < command_attempts; attempt++) {
        if (!wait_until_ready(budget))
            return false;
        data_port.outb(byte);
        Reply reply = await_reply(budget);
        if (reply == acknowledged)
            return true;
        if (reply == silent)
            return false;
    }
    return false;
}

bool Kbd_Controller::wait_until_ready(int& budget) {
    while (budget > 0) {
        budget--;
        if (!(command_port.inb() & input_full))
            return true;
    }
    return false;
}

// The keyboard answers after any scancode that was already on its way: such a byte is
// kept for the next poll, and the wait for the acknowledge goes on.
Kbd_Controller::Reply Kbd_Controller::await_reply(int& budget) {
    while (budget > 0) {
        budget--;
        int status = command_port.inb();
        if (!(status & output_full))
            continue;
        unsigned char reply = static_cast<unsigned char>(data_port.inb());
        if (status & from_aux)
            continue;
        if (reply == reply_ack)
            return acknowledged;
        if (reply == reply_resend)
            return resend_requested;
        hold(reply);
    }
    return silent;
}

void Kbd_Controller::hold(unsigned char byte) {
    if (held_count == sizeof held)
        return;
    held[(held_first + held_count) % sizeof held] = byte;
    held_count++;
}

bool Kbd_Controller::take_held(unsigned char& byte) {
    if (held_count == 0)
        return false;
    byte = held[held_first];
    held_first = static_cast<unsigned char>((held_first + 1) % sizeof held);
    held_count--;
    return true;
}
