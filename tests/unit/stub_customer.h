#pragma once
// A customer for host tests: the host never runs it, so a small stack suffices, and
// its name is how the tests read schedules.
#include <map>
#include <string>

#include "tests/sim/sim_context.h"
#include "threads/customer.h"
#include "threads/stack.h"

struct Stub_Customer : Customer {
    Stack<64> stack;
    char name = '?';
    Stub_Customer() : Customer(stack.bytes + sizeof stack.bytes) {}
    void action() override {}
};

// Names the register blocks of a set of stubs: start() logs each one's block once.
class Register_Names {
    std::map<const Saved_Registers*, char> names;

public:
    void learn(Stub_Customer& c) {
        c.start();
        names[context_log().starts.back()] = c.name;
        context_log().starts.pop_back();
    }
    char operator()(const Saved_Registers* r) const {
        auto it = names.find(r);
        return it == names.end() ? '?' : it->second;
    }
    // Starts as ">X", then switches as "X>Y", blank-separated. A start happens only while
    // nobody is active, so no switch can precede one.
    std::string trace() const {
        std::string out;
        for (auto* r : context_log().starts)
            out += std::string(out.empty() ? "" : " ") + ">" + (*this)(r);
        for (auto& s : context_log().switches)
            out += std::string(out.empty() ? "" : " ") + (*this)(s.first) + ">" + (*this)(s.second);
        return out;
    }
};
