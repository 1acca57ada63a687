/*
 * Brackets the plain semaphore operations with a Secure object that outlives any blocking inside.
 */
#include "sync/guarded_semaphore.h"

#include "interrupts/secure.h"

void Guarded_Semaphore::p() {
    Secure section;
    Semaphore::p();
}

void Guarded_Semaphore::v() {
    Secure section;
    Semaphore::v();
}
