#include "tests/sim/vga.h"

bool Simulated_VGA::read(int port, int& value) {
    switch (port) {
    case 0x3d4:
        value = crt_index;
        return true;
    case 0x3d5:
        value = crt_index < 0x19 ? crt[crt_index] : 0xff;
        return true;
    }
    if (!vga)
        return false;
    switch (port) {
    case 0x3ce:
        value = graphics_index;
        return true;
    case 0x3cf:
        if (graphics_index == 6) {
            misc_reads_since_write++;
            bool stale = misc_behaviour == Misc::echo_on_second_read && misc_reads_since_write == 1;
            value = stale ? misc_previous : misc;
        } else {
            value = graphics_index < 9 ? graphics[graphics_index] : 0xff;
        }
        return true;
    case 0x3da:
        attribute_data_next = false;
        flip_flop_reset = true;
        value = 0;
        return true;
    case 0x3c1:
        value = attribute_index < 0x15 ? attribute[attribute_index] : 0xff;
        return true;
    case 0x3c4:
        value = sequencer_index;
        return true;
    case 0x3c5:
        value = sequencer_index < 5 ? sequencer[sequencer_index] : 0xff;
        return true;
    }
    return false;
}

bool Simulated_VGA::write(int port, int value) {
    switch (port) {
    case 0x3d4:
        crt_index = value;
        return true;
    case 0x3d5:
        if (crt_index < 0x19)
            crt[crt_index] = value;
        if (crt_index == 15)
            cursor_history.push_back(cursor());
        return true;
    case 0x3d8:
        cga_mode = value;
        return true;
    }
    if (!vga)
        return false;
    switch (port) {
    case 0x3ce:
        graphics_index = value & 0x0f;
        return true;
    case 0x3cf:
        if (graphics_index == 6) {
            misc_previous = misc;
            misc_reads_since_write = 0;
            if (misc_behaviour != Misc::fixed)
                misc = value;
        } else if (graphics_index < 9) {
            graphics[graphics_index] = value;
        }
        return true;
    case 0x3c0:
        if (!attribute_data_next) {
            if (!flip_flop_reset)
                attribute_writes_out_of_step++;
            flip_flop_reset = false;
            attribute_index = value & 0x1f;
            palette_source = value & 0x20;
        } else if (attribute_index < 0x15) {
            attribute[attribute_index] = value;
        }
        attribute_data_next = !attribute_data_next;
        return true;
    case 0x3c4:
        sequencer_index = value;
        return true;
    case 0x3c5:
        if (sequencer_index < 5)
            sequencer[sequencer_index] = value;
        if (sequencer_index == 0 && value == 1 && on_sequencer_reset)
            on_sequencer_reset();
        return true;
    }
    return false;
}
