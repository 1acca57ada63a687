/*
 * Wraps the inherited read in a Secure section, as it requires the guard.
 */
#include "devices/guarded_keyboard.h"

#include "interrupts/secure.h"

Key Guarded_Keyboard::read_key() {
    Secure section;
    return Keyboard::read_key();
}
