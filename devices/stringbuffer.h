#pragma once

// Collects up to one screen line of characters for a derived flush to hand on.
class Stringbuffer {
protected:
    char buffer[80];
    signed char pos;

public:
    Stringbuffer() : pos(0) {}
    Stringbuffer(const Stringbuffer&) = delete;
    Stringbuffer& operator=(const Stringbuffer&) = delete;

    void put(char c);
    // Hands the collected characters on and empties the buffer.
    virtual void flush() = 0;
};
