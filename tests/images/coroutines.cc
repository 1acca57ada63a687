// build: optimised
// Coroutines switched by hand, without the scheduler: a fresh one starts in launch on
// its own stack, a switch to oneself returns at once, and the registers a called
// function must preserve survive a switch. Each body starts with the stack aligned as the
// calling convention wants it, whatever top its owner passed.
#include "boot/kernel_entry.h"
#include "interrupts/guard.h"
#include "tests/images/support/check.h"
#include "tests/images/support/machine_state.h"
#include "threads/coroutine.h"
#include "threads/stack.h"

namespace {

class Hand_Coroutine : public Coroutine {
    Stack<8192> stack;
    void (*body)(Hand_Coroutine&);

public:
    int calls = 0;
    unsigned misaligned_entries = 0;
    // skew: how far below the stack's aligned end the owner puts the top.
    Hand_Coroutine(void (*b)(Hand_Coroutine&), unsigned skew)
        : Coroutine(stack.bytes + sizeof stack.bytes - skew), body(b) {}
    void action() override {
        calls++;
        if (entry_alignment() != 0)
            misaligned_entries++;
        body(*this);
    }
    bool owns(const void* p) const {
        return p >= stack.bytes && p < stack.bytes + sizeof stack.bytes;
    }
};

void first_body(Hand_Coroutine&);
void fresh_body(Hand_Coroutine&);
void scrambler_body(Hand_Coroutine&);
Hand_Coroutine first(first_body, 0), fresh(fresh_body, 4), scrambler(scrambler_body, 9);

Hand_Coroutine* fresh_self;
bool fresh_found_guard_free;
bool fresh_on_own_stack;

void* stack_pointer() {
    void* esp;
    asm volatile("mov %%esp, %0" : "=r"(esp));
    return esp;
}

// First call: note what launch handed over and return, so launch calls the body again;
// second call: back to the first coroutine, holding the guard as every switch does.
void fresh_body(Hand_Coroutine& self) {
    if (self.calls == 1) {
        fresh_self = &self;
        fresh_found_guard_free = guard.avail();
        fresh_on_own_stack = self.owns(stack_pointer());
        return;
    }
    guard.enter();
    self.switch_to(first);
}

unsigned marks_after[5];
Coroutine* switch_target;

void switch_first_to() {
    first.switch_to(*switch_target);
}

void switch_scrambler_to_first() {
    scrambler.switch_to(first);
}

// Leaves junk in the preserved registers, the frame pointer included, and switches back
// without ever being resumed: only context_switch can bring the first coroutine's values back.
void scrambler_body(Hand_Coroutine&) {
    asm volatile("mov $0xdead0001, %%ebx\n\t"
                 "mov $0xdead0002, %%esi\n\t"
                 "mov $0xdead0003, %%edi\n\t"
                 "push %%ebp\n\t"
                 "mov $0xdead0004, %%ebp\n\t"
                 "call %c[switch_back]\n\t"
                 "pop %%ebp"
                 :
                 : [switch_back] "i"(switch_scrambler_to_first)
                 : "eax", "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
}

// Loads marks into ebx, esi, edi and ebp, switches from the first coroutine to next and
// stores what the four registers and the stack pointer's change read afterwards.
void switch_with_marks(Coroutine& next) {
    switch_target = &next;
    asm volatile("push %%ebp\n\t"
                 "mov %%esp, %[esp_change]\n\t"
                 "mov $0x11111111, %%ebx\n\t"
                 "mov $0x22222222, %%esi\n\t"
                 "mov $0x33333333, %%edi\n\t"
                 "mov $0x44444444, %%ebp\n\t"
                 "call %c[switch_away]\n\t"
                 "mov %%ebx, %[ebx_after]\n\t"
                 "mov %%esi, %[esi_after]\n\t"
                 "mov %%edi, %[edi_after]\n\t"
                 "mov %%ebp, %[ebp_after]\n\t"
                 "sub %%esp, %[esp_change]\n\t"
                 "pop %%ebp"
                 : [ebx_after] "=m"(marks_after[0]), [esi_after] "=m"(marks_after[1]),
                   [edi_after] "=m"(marks_after[2]), [ebp_after] "=m"(marks_after[3]),
                   [esp_change] "=m"(marks_after[4])
                 : [switch_away] "i"(switch_first_to)
                 : "eax", "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
}

bool marks_intact() {
    return marks_after[0] == 0x11111111 && marks_after[1] == 0x22222222 &&
           marks_after[2] == 0x33333333 && marks_after[3] == 0x44444444 && marks_after[4] == 0;
}

void first_body(Hand_Coroutine& self) {
    check(guard.avail(), "a started coroutine begins in launch, which leaves the guard");
    check(self.owns(stack_pointer()), "it runs on its own stack");

    switch_with_marks(self);
    check(marks_intact(), "a switch to oneself returns at once with every register kept");

    guard.enter();
    self.switch_to(fresh);
    check(fresh_self == &fresh, "a fresh coroutine entered by switch_to gets its own object");
    check(fresh_found_guard_free, "its first act is to leave the guard");
    check(fresh_on_own_stack, "it runs on its own stack");
    check(fresh.calls == 2, "a body that returns is called again at once");
    check(!guard.avail(), "the guard came back with the switch");
    guard.leave();

    guard.enter();
    switch_with_marks(scrambler);
    check(marks_intact(), "ebx, esi, edi, ebp and esp survive a switch to another coroutine");
    check(first.misaligned_entries + fresh.misaligned_entries + scrambler.misaligned_entries == 0,
          "every body is entered with esp + 4 a multiple of 16, from any stack top");
    finish();
}

} // namespace

void kernel_main() {
    guard.enter();
    first.start();
}
