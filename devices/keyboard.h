#pragma once
#include "interrupts/gate.h"
#include "machine/kbd_controller.h"
#include "machine/key.h"
#include "sync/semaphore.h"

// The gate of keyboard interrupts, and of the mouse port's, whose bytes poll drops. The
// prologue keeps every key in a ring, oldest first; the epilogue signals the semaphore
// once per key, so each key is read exactly once and in order. A key that finds the ring
// full is dropped. Only complete keys (Kbd_Controller::poll says which) reach the ring:
// Shift, Ctrl, Alt, Caps Lock, Num Lock and Scroll Lock alone wake no reader.
class Keyboard : public Gate {
public:
    static constexpr int key_capacity = 16;

private:
    Kbd_Controller controller;
    Semaphore available;
    Key keys[key_capacity];
    unsigned char oldest;      // ring index of the oldest unread key
    unsigned char unread;      // keys in the ring that no reader has taken yet
    unsigned char unsignalled; // keys stored since the last epilogue
    unsigned char last_char;

public:
    Keyboard();
    virtual ~Keyboard() {}
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    void install();
    void prologue(unsigned vector) override;
    void epilogue() override REQUIRES(guard);
    // Both wait for the next key; the caller holds the guard. read_char gives the last
    // character among the keys read so far.
    Key read_key() REQUIRES(guard);
    unsigned char read_char() REQUIRES(guard);

private:
    bool store(Key key);
};
