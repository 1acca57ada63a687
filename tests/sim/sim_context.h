/*
 * Holds, in call order, the pointers given to the context routines, in one log tests can clear.
 */
#pragma once
#include <utility>
#include <vector>

#include "threads/context.h"

struct Context_Log {
    std::vector<Saved_Registers*> starts;
    std::vector<std::pair<Saved_Registers*, Saved_Registers*>> switches;
    void clear() {
        starts.clear();
        switches.clear();
    }
};

Context_Log& context_log();
