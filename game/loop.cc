#include "game/loop.h"

#include "devices/cga_stream.h"
#include "sync/guarded_semaphore.h"

void Loop::set_position(int x, int y) {
    this->x = x;
    this->y = y;
}

// The trailing blanks wipe out the last digits of a longer earlier value.
void Loop::draw() {
    console.setpos(x, y);
    console << hex << counter << "     ";
    console.flush();
}

void Loop::action() {
    for (;;) {
        screen_lock.p();
        draw();
        screen_lock.v();
        advance();
        sleep_for(period);
    }
}
