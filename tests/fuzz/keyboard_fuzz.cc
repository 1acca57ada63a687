// The keyboard decoder behind the simulated 8042, fed through its gate: any stream of make
// and break codes, prefixes, mouse bytes, bytes that wait in the controller while a command
// handshake runs, resend requests and slow answers. A model of the keys held says what
// each reported key must carry; the keys are read as a thread reads them.
#include <deque>

#include "devices/guarded_keyboard.h"
#include "machine/bios.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/key_reader.h"
#include "tests/sim/kbd_8042.h"
#include "threads/guarded_organizer.h"

namespace {

constexpr int E0 = 0xe0, E1 = 0xe1, BRK = 0x80;
constexpr int SHIFT_L = 0x2a, SHIFT_R = 0x36, CTRL = 0x1d, ALT = 0x38, CAPS = 0x3a, NUM = 0x45,
              SCROLL = 0x46, DEL = 0x53;
constexpr int LED_SCROLL = 1, LED_NUM = 2, LED_CAPS = 4;

// What the reported key must be: its make code after the keypad's substitutions, and the
// modifiers and locks of that moment.
struct Expected {
    int scancode;
    bool alt_left, alt_right, ctrl_left, ctrl_right, shift_possible, caps, num, scroll;
};

// The keys held and the lock states, as the bytes say; a prefix applies to the next code.
struct Model {
    int prefix = 0;
    bool alt_left = false, alt_right = false, ctrl_left = false, ctrl_right = false;
    int shifts = 0; // one bit per shift code, prefixed or not
    bool caps = false, num = false, scroll = false;
    int locks_held = 0;
    int toggles = 0;
    std::deque<Expected> keys;

    int leds() const {
        return (scroll ? LED_SCROLL : 0) | (num ? LED_NUM : 0) | (caps ? LED_CAPS : 0);
    }
    static int lock_of(int code) {
        return code == CAPS ? LED_CAPS : code == NUM ? LED_NUM : code == SCROLL ? LED_SCROLL : 0;
    }
    int shift_bit(int code) const { return (code == SHIFT_L ? 1 : 2) << (prefix == E0 ? 2 : 0); }

    void lock(int code, bool& state) {
        if (locks_held & lock_of(code))
            return;
        locks_held |= lock_of(code);
        state = !state;
        toggles++;
    }

    int scancode_of(int code) const {
        static const int keypad[13] = {8, 9, 10, 53, 5, 6, 7, 27, 2, 3, 4, 11, 51};
        if (code == 53 && prefix == E0)
            return 8;
        if (num && prefix == 0 && code >= 71 && code <= 83)
            return keypad[code - 71];
        return code;
    }

    // Code 0 names no key: it completes nothing a reader would see.
    void key(int code) {
        if (code == 0)
            return;
        keys.push_back({scancode_of(code), alt_left, alt_right, ctrl_left, ctrl_right, shifts != 0,
                        caps, num, scroll});
    }

    void byte(int b) {
        if (b == E0 || b == E1) {
            prefix = b;
            return;
        }
        int code = b & ~BRK;
        bool down = !(b & BRK);
        if (code == SHIFT_L || code == SHIFT_R)
            shifts = down ? shifts | shift_bit(code) : shifts & ~shift_bit(code);
        else if (code == ALT)
            (prefix == E0 ? alt_right : alt_left) = down;
        else if (code == CTRL)
            (prefix == E0 ? ctrl_right : ctrl_left) = down;
        else if (!down)
            locks_held &= ~lock_of(code);
        else if (code == CAPS)
            lock(code, caps);
        else if (code == SCROLL)
            lock(code, scroll);
        else if (code == NUM && !ctrl_left)
            lock(code, num);
        else
            key(code);
        prefix = 0;
    }
};

// Pulses of the reset line, with the warm-boot flag set before the first. The simulated
// machine goes on after a reset, so a step may bring several.
int resets_asked(Kbd_8042& kbd) {
    int pulses = 0;
    for (int c : kbd.controller_commands)
        pulses += c == 0xfe;
    return pulses > 0 && bios_warm_boot_flag != 0x1234 ? -1 : pulses;
}

void compare(const Key& got, const Expected& want) {
    const char* once = "a key is reported once per make code and never for a break code";
    PROPERTY(got.valid() && got.scancode() == want.scancode, once);
    const char* stuck = "after every key is released no modifier stays held";
    const char* held = "a modifier is reported held while its key is held";
    PROPERTY(want.alt_left || !got.alt_left(), stuck);
    PROPERTY(want.alt_right || !got.alt_right(), stuck);
    PROPERTY(want.ctrl_left || !got.ctrl_left(), stuck);
    PROPERTY(want.ctrl_right || !got.ctrl_right(), stuck);
    PROPERTY(want.shift_possible || !got.shift(), stuck);
    PROPERTY(!want.alt_left || got.alt_left(), held);
    PROPERTY(!want.alt_right || got.alt_right(), held);
    PROPERTY(!want.ctrl_left || got.ctrl_left(), held);
    PROPERTY(!want.ctrl_right || got.ctrl_right(), held);
    PROPERTY(got.caps_lock() == want.caps && got.num_lock() == want.num &&
                 got.scroll_lock() == want.scroll,
             "each lock key's state and LED change once per press");
}

struct Run {
    Kbd_8042& kbd;
    Key_Reader& reader;
    Model model;
    std::deque<int> unread; // keyboard bytes that reached the controller, oldest first
    int resends_scripted = 0;

    void interrupt(unsigned vector) {
        sim_cpu().interrupts_enabled = false;
        reader.gate.prologue(vector);
    }

    // Brings the model up to the bytes the driver has taken from the controller, then
    // checks what this step changed.
    void settle(size_t sent_before, size_t replies_before) {
        int toggles_before = model.toggles;
        size_t decoded = unread.size() - static_cast<size_t>(kbd.keyboard_bytes_waiting());
        for (size_t i = 0; i < decoded; i++) {
            model.byte(unread.front());
            unread.pop_front();
        }
        const char* handshake = "the LED handshake never leaves the controller waiting";
        PROPERTY(!kbd.awaiting_argument() && !(kbd.command_byte & 0x10) && kbd.lost_writes == 0,
                 handshake);
        PROPERTY(kbd.leds == model.leds(), "each lock key's state and LED change once per press");
        if (kbd.scripted_replies.size() == replies_before) {
            int leds_sent = 0;
            for (size_t i = sent_before; i < kbd.sent.size(); i++)
                leds_sent += kbd.sent[i] == 0xed;
            PROPERTY(leds_sent == model.toggles - toggles_before,
                     "each lock key's state and LED change once per press");
        }
        int resets = 0;
        for (const Expected& k : model.keys)
            resets +=
                k.scancode == DEL && (k.ctrl_left || k.ctrl_right) && (k.alt_left || k.alt_right);
        PROPERTY(resets_asked(kbd) == resets, "Ctrl+Alt+Del and only it asks for a reset");
        kbd.controller_commands.clear();
        bios_warm_boot_flag = 0;
        while (!model.keys.empty()) {
            Key got = reader.read();
            PROPERTY(!reader.was_empty(),
                     "a key is reported once per make code and never for a break code");
            compare(got, model.keys.front());
            model.keys.pop_front();
        }
        // With the controller quiet and no prefix pending, nothing more may be there.
        if (unread.empty() && model.prefix == 0) {
            reader.read();
            PROPERTY(reader.was_empty(),
                     "a key is reported once per make code and never for a break code");
        }
    }

    void step(Fuzz_Input& in) {
        int op = in.byte();
        int value = in.byte();
        size_t sent_before = kbd.sent.size();
        size_t replies_before = kbd.scripted_replies.size();
        // A keyboard sends 0xFA and 0xFE only as answers: such a byte waiting behind others
        // would be one, taken by the next handshake. Alone, with its interrupt, it is a
        // stray answer.
        bool alone = op % 8 >= 4 && unread.empty();
        if ((value == 0xfa || value == 0xfe) && !alone)
            value &= ~BRK;
        switch (op % 8) {
        case 0: // a byte waits in the controller; the next interrupt or handshake takes it
            kbd.arrive(value);
            unread.push_back(value);
            break;
        case 1: // a mouse byte and its interrupt on line 12
            kbd.arrive(value, true);
            interrupt(44);
            break;
        case 2: // the keyboard asks for the next byte it is sent again, at most twice in a row
            if (resends_scripted < 2) {
                kbd.scripted_replies.push_back(0xfe);
                resends_scripted++;
                replies_before++;
            }
            break;
        case 3: // answers come after so many status reads
            kbd.reply_delay = value % 4;
            break;
        default: // a keyboard byte and its interrupt
            kbd.arrive(value);
            unread.push_back(value);
            interrupt(33);
        }
        if (kbd.scripted_replies.empty())
            resends_scripted = 0;
        settle(sent_before, replies_before);
    }

    // Every key let go of, then one more key: it must come plain.
    void finish() {
        while (!unread.empty()) {
            size_t sent_before = kbd.sent.size();
            size_t replies_before = kbd.scripted_replies.size();
            interrupt(33);
            settle(sent_before, replies_before);
        }
        std::deque<int> release;
        if (model.shifts & 1)
            release.push_back(SHIFT_L | BRK);
        if (model.shifts & 2)
            release.push_back(SHIFT_R | BRK);
        if (model.shifts & 4)
            release.insert(release.end(), {E0, SHIFT_L | BRK});
        if (model.shifts & 8)
            release.insert(release.end(), {E0, SHIFT_R | BRK});
        if (model.alt_left)
            release.push_back(ALT | BRK);
        if (model.alt_right)
            release.insert(release.end(), {E0, ALT | BRK});
        if (model.ctrl_left)
            release.push_back(CTRL | BRK);
        if (model.ctrl_right)
            release.insert(release.end(), {E0, CTRL | BRK});
        release.insert(release.end(), {0x1e, 0x1e | BRK});
        for (int b : release) {
            size_t sent_before = kbd.sent.size();
            size_t replies_before = kbd.scripted_replies.size();
            kbd.arrive(b);
            unread.push_back(b);
            interrupt(33);
            settle(sent_before, replies_before);
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fresh_machine();
    bios_warm_boot_flag = 0;
    Fuzz_Input in(data, size);
    Kbd_8042 kbd;
    kbd.busy_after_write = in.below(3);
    Attached attached(kbd);
    {
        Key_Reader reader(kbd);
        Run run{kbd, reader, {}, {}, 0};
        while (!in.done())
            run.step(in);
        run.finish();
    }
    return 0;
}
