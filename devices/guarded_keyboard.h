#pragma once
#include "devices/keyboard.h"

// The keyboard for threads: reading takes the guard itself.
class Guarded_Keyboard : public Keyboard {
public:
    Key read_key() REQUIRES(!guard);
};

extern Guarded_Keyboard keyboard;
