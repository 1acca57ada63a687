#pragma once
#include "interrupts/gate.h"
#include "machine/kbd_controller.h"
#include "machine/key.h"
#include "sync/semaphore.h"

// The gate of keyboard interrupts. Only the last key is kept; the semaphore counts the
// epilogue runs, so keys that arrive while the epilogue waits are read as one, the latest.
class Keyboard : public Gate {
    Kbd_Controller controller;
    Semaphore available;
    Key last_key;
    unsigned char last_char;

public:
    Keyboard();
    virtual ~Keyboard() {}
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    void install();
    void prologue(unsigned vector) override;
    void epilogue() override;
    // Both wait for a key; the caller holds the guard.
    Key read_key();
    unsigned char read_char();
};
