/*
 * Looks a file up by name in the device's directory and copies its contents out through the data
 * port. The device is a stream: selecting an item rewinds it, and each read moves on by one byte,
 * so every field must be read in order, wanted or not. The number reader builds on the file
 * reader, which first checks the signature.
 */
#include "tests/images/support/fw_cfg.h"

#include "machine/io_port.h"

namespace {
constexpr int selector_port = 0x510;
constexpr int data_port = 0x511;
constexpr unsigned signature_item = 0x00;
constexpr unsigned file_directory_item = 0x19;
constexpr unsigned name_bytes = 56;

// The kernel only has byte ports; the selector register is a word.
void select(unsigned item) {
    asm volatile("outw %w0, %w1" : : "a"(item), "Nd"(selector_port) : "memory");
}

unsigned read_byte() {
    return static_cast<unsigned>(IO_Port(data_port).inb());
}

// Numbers in the file directory are big-endian.
unsigned read_big_endian(int bytes) {
    // The first byte read ends up highest: 00 00 01 02 gives 258.
    unsigned value = 0;
    while (bytes--)
        value = value << 8 | read_byte();
    return value;
}

bool same_name(const char* want, const char* entry) {
    unsigned i = 0;
    for (; i < name_bytes && want[i]; i++)
        if (want[i] != entry[i])
            return false;
    // The entry must end where want ends, so "opt/a" does not match "opt/ab". A name of 56
    // characters or more never matches, as no room is left for the NUL.
    return i < name_bytes && entry[i] == 0;
}
} // namespace

bool fw_cfg_present() {
    select(signature_item);
    const char expected[] = "QEMU";
    for (int i = 0; i < 4; i++)
        if (read_byte() != static_cast<unsigned char>(expected[i]))
            return false;
    return true;
}

bool fw_cfg_file(const char* name, char* buffer, unsigned size) {
    if (!fw_cfg_present() || size == 0)
        return false;
    select(file_directory_item);
    unsigned count = read_big_endian(4);
    for (unsigned f = 0; f < count; f++) {
        unsigned length = read_big_endian(4);
        unsigned item = read_big_endian(2);
        // Two reserved bytes, read only to keep the stream in step: an entry is 4 + 2 + 2 + 56 =
        // 64 bytes.
        read_big_endian(2);
        char entry[name_bytes];
        for (unsigned i = 0; i < name_bytes; i++)
            entry[i] = static_cast<char>(read_byte());
        if (!same_name(name, entry))
            continue;
        // This gives up the position in the directory, so the search cannot go on afterwards.
        select(item);
        // One byte is kept for the NUL: a 20-byte file in a 16-byte buffer yields 15 characters.
        unsigned n = length < size - 1 ? length : size - 1;
        for (unsigned i = 0; i < n; i++)
            buffer[i] = static_cast<char>(read_byte());
        buffer[n] = 0;
        return true;
    }
    return false;
}

int fw_cfg_number(const char* name, int fallback) {
    char text[16];
    if (!fw_cfg_file(name, text, sizeof text) || !text[0])
        return fallback;
    int value = 0;
    for (const char* p = text; *p; p++) {
        // One character that is not a digit, a sign or newline included, rejects the whole text.
        if (*p < '0' || *p > '9')
            return fallback;
        value = value * 10 + (*p - '0');
    }
    return value;
}
