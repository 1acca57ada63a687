/*
 * Prints buffered text in the current attribute; manipulators flush first, so a new colour affects
 * only later text.
 */
#include "devices/cga_stream.h"

void CGA_Stream::flush() {
    print(buffer, pos, attribute);
    pos = 0;
}

CGA_Stream& white(CGA_Stream& os) {
    os.flush();
    os.set_attribute(15, 0);
    return os;
}

CGA_Stream& yellow(CGA_Stream& os) {
    os.flush();
    os.set_attribute(14, 0);
    return os;
}

CGA_Stream& grey(CGA_Stream& os) {
    os.flush();
    os.set_attribute(7);
    return os;
}
