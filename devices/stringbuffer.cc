/*
 * Flushes as soon as the buffer fills, relying on flush to reset pos.
 */
#include "devices/stringbuffer.h"

void Stringbuffer::put(char c) {
    buffer[pos] = c;
    pos++;
    if (pos == sizeof buffer)
        flush();
}
