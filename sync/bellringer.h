#pragma once
#include "sync/bell.h"
#include "threads/list.h"

// Pending bells as a delta list, ordered by ringing time: a tick counts down only the
// first bell, however many are pending. All operations need the guard held.
class Bellringer : public List {
public:
    void add(Bell* bell, int ticks) REQUIRES(guard);
    void cancel(Bell* bell) REQUIRES(guard);
    void check() REQUIRES(guard);

    Bell* first() const { return static_cast<Bell*>(List::first()); }
};

extern Bellringer bellringer;
