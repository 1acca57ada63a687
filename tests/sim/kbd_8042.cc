#include "tests/sim/kbd_8042.h"

void Kbd_8042::arrive(int byte, bool aux) {
    if (!aux && (command_byte & 0x10))
        in_keyboard.push_back(byte & 0xff);
    else
        output.push_back({byte & 0xff, aux, 0});
}

void Kbd_8042::arrive(const std::vector<int>& bytes) {
    for (int b : bytes)
        arrive(b);
}

int Kbd_8042::keyboard_bytes_waiting() const {
    int n = static_cast<int>(in_keyboard.size());
    for (const Byte& b : output)
        n += !b.aux;
    return n;
}

// System flag (bit 2) set, as after a successful self-test.
int Kbd_8042::status() const {
    int s = 0x04;
    if (visible())
        s |= output.front().aux ? 0x21 : 0x01;
    if (never_ready || busy > 0)
        s |= 0x02;
    return s;
}

bool Kbd_8042::read(int port, int& value) {
    if (port == 0x64) {
        // The status is taken before the counts move: with busy at 2, two reads show bit 1 set and
        // the third shows it clear.
        value = status();
        status_reads++;
        if (busy > 0)
            busy--;
        return true;
    }
    if (port == 0x60) {
        data_reads++;
        // With nothing visible the last byte is read again and the queue stays as it is.
        if (visible()) {
            last_data = output.front().value;
            output.pop_front();
        }
        value = last_data;
        return true;
    }
    return false;
}

bool Kbd_8042::write(int port, int value) {
    if (port != 0x60 && port != 0x64)
        return false;
    if (never_ready || busy > 0) {
        lost_writes++;
        return true;
    }
    busy = busy_after_write;
    if (port == 0x64) {
        controller_commands.push_back(value);
        writing_mode = value == 0x60;
        if (value == 0x20 && !mode_unread)
            answer(command_byte);
        else if (value == 0xa7 || value == 0xa8)
            set_command_byte(value == 0xa7 ? command_byte | 0x20 : command_byte & ~0x20);
        else if (value == 0xad || value == 0xae)
            set_command_byte(value == 0xad ? command_byte | 0x10 : command_byte & ~0x10);
        return true;
    }
    if (writing_mode) {
        writing_mode = false;
        set_command_byte(value);
        return true;
    }
    sent.push_back(value);
    int reply = -1;
    if (!scripted_replies.empty()) {
        reply = scripted_replies.front();
        scripted_replies.pop_front();
    } else if (acknowledge) {
        reply = 0xfa;
    }
    // After an acknowledged 0xed, an acknowledged 2 sets leds to 2. Any other reply leaves
    // expecting alone, so a byte sent again after 0xfe keeps its role.
    if (reply == 0xfa) {
        if (expecting == 0xed)
            leds = value;
        else if (expecting == 0xf3)
            rate = value;
        expecting = (expecting == 0 && (value == 0xed || value == 0xf3)) ? value : 0;
    }
    if (reply >= 0)
        answer(reply);
    return true;
}

void Kbd_8042::set_command_byte(int value) {
    command_byte = value & 0xff;
    if (command_byte & 0x10)
        return;
    // Held bytes join behind what is already queued, in the order they came.
    for (int b : in_keyboard)
        output.push_back({b, false, 0});
    in_keyboard.clear();
}

void Kbd_8042::answer(int byte) {
    output.insert(output.empty() ? output.begin() : output.begin() + 1,
                  {byte, false, status_reads + reply_delay});
}
