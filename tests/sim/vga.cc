/*
 * Keeps adapter registers in arrays selected by index ports, so an index write has to come before
 * the data access it is meant for. Data writes to the graphics controller and the sequencer end in
 * follow_mapping, which swaps the contents of the two memory windows with private stores once the
 * registers open or close the font plane.
 */
#include "tests/sim/vga.h"

#include <cstring>

namespace {
unsigned char* const font_window = reinterpret_cast<unsigned char*>(0xa0000);
unsigned char* const text_window = reinterpret_cast<unsigned char*>(0xb8000);
constexpr unsigned text_window_bytes = 0x8000;
constexpr unsigned plane_bytes = 0x10000;
} // namespace

Simulated_VGA::~Simulated_VGA() {
    // An adapter destroyed with its planes open must give the text back, or the next test would
    // find the 0xFF filler. The glyphs are dropped, since their store dies with the object.
    if (mapped_open) {
        std::memcpy(text_window, text_while_open.data(), text_window_bytes);
        std::memset(font_window, 0xff, plane_bytes);
    }
}

unsigned char* Simulated_VGA::font_plane() {
    return mapped_open ? font_window : plane2.data();
}

// Map mask plane 2 alone, sequential addressing, read map 2, no odd/even in the graphics
// mode, and the memory map at 0xa0000 (64 KiB) without chaining.
bool Simulated_VGA::registers_open_planes() const {
    // Bit 0 of misc is ignored, so 0x04 and 0x05 both match; the initial 0x0e does not, so the
    // planes start closed.
    return sequencer[2] == 4 && (sequencer[4] & 0x04) && graphics[4] == 2 &&
           !(graphics[5] & 0x10) && (misc & 0x0e) == 0x04;
}

// Swaps the windows' contents when the mapping changes: only the mapped store is reachable.
void Simulated_VGA::follow_mapping() {
    bool open = registers_open_planes();
    // Only the write that completes or breaks the setting may swap: a second pass while open would
    // save the 0xFF filler over the text.
    if (open == mapped_open)
        return;
    mapped_open = open;
    if (open) {
        std::memcpy(text_while_open.data(), text_window, text_window_bytes);
        std::memset(text_window, 0xff, text_window_bytes);
        std::memcpy(font_window, plane2.data(), plane_bytes);
    } else {
        std::memcpy(plane2.data(), font_window, plane_bytes);
        std::memset(font_window, 0xff, plane_bytes);
        // Restoring the saved copy also discards whatever was written to the text window while the
        // planes were open.
        std::memcpy(text_window, text_while_open.data(), text_window_bytes);
    }
}

bool Simulated_VGA::read(int port, int& value) {
    switch (port) {
    case 0x3d4:
        value = crt_index;
        return true;
    case 0x3d5:
        value = crt_index < 0x19 ? crt[crt_index] : 0xff;
        return true;
    }
    // A CGA leaves the ports below unclaimed, so the bus answers 0xFF for them.
    if (!vga)
        return false;
    switch (port) {
    case 0x3ce:
        value = graphics_index;
        return true;
    case 0x3cf:
        if (graphics_index == 6) {
            misc_reads_since_write++;
            // A write zeroes the counter, so the first read after it counts 1 and gets the old
            // value, the second counts 2 and gets the new one. The counter starts at 1, so a read
            // before any write is never stale.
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
        // The high byte has to be written first for the history to hold a whole position: 1 in
        // register 14, then 0x40 in register 15, records 320.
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
        follow_mapping();
        return true;
    case 0x3c0:
        if (!attribute_data_next) {
            // Only index writes are judged; the data write that follows belongs to the same reset.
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
        follow_mapping();
        return true;
    }
    return false;
}
