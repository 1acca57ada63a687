#include "sync/guarded_buzzer.h"

#include "interrupts/secure.h"

// The base destructors run after this section has ended; they find nothing left to do.
Guarded_Buzzer::~Guarded_Buzzer() {
    Secure section;
    shut_down();
}

void Guarded_Buzzer::set(int ms) {
    Secure section;
    Buzzer::set(ms);
}

void Guarded_Buzzer::sleep() {
    Secure section;
    Buzzer::sleep();
}

void Guarded_Buzzer::sleep_for(int ms) {
    Secure section;
    Buzzer::set(ms);
    Buzzer::sleep();
}
