#include "tests/sim/kbd_8042.h"

void Kbd_8042::arrive(int byte, bool aux) {
    output.push_back({byte & 0xff, aux, 0});
}

void Kbd_8042::arrive(const std::vector<int>& bytes) {
    for (int b : bytes)
        arrive(b);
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
        value = status();
        status_reads++;
        if (busy > 0)
            busy--;
        return true;
    }
    if (port == 0x60) {
        data_reads++;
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
    if (port == 0x64) {
        controller_commands.push_back(value);
        busy = busy_after_write;
        return true;
    }
    sent.push_back(value);
    busy = busy_after_write;
    int reply = -1;
    if (!scripted_replies.empty()) {
        reply = scripted_replies.front();
        scripted_replies.pop_front();
    } else if (acknowledge) {
        reply = 0xfa;
    }
    if (reply == 0xfa) {
        if (expecting == 0xed)
            leds = value;
        else if (expecting == 0xf3)
            rate = value;
        expecting = (expecting == 0 && (value == 0xed || value == 0xf3)) ? value : 0;
    }
    if (reply >= 0)
        output.insert(output.empty() ? output.begin() : output.begin() + 1,
                      {reply, false, status_reads + reply_delay});
    return true;
}
