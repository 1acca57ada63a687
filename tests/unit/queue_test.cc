/*
 * Runs short scripts of operations on a List and compares the links left in it, read from the
 * front, with the expected letters. Each case gets a new Rig, so its links and list carry nothing
 * over from the case before. Steps name links by letter, and the rig turns letters into pointers
 * and back. A walk from the front can't show a wrong tail, so each case ends with one more enqueue
 * that would expose it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "threads/list.h"

namespace {

// Links named by letters; every link starts with a stale next, as a link taken from an
// earlier queue would have, so the operations must write next themselves.
struct Rig {
    // The scripts use only A, B and C. F stays out of them, so the closing enqueue has a link that
    // is in no queue yet.
    Chain links[6];
    List list;
    // Not null on purpose: if an operation forgot to write next, the walk would run on into this
    // address instead of ending as if all were well.
    Chain* stale = reinterpret_cast<Chain*>(0x5a5a5a5a);

    Rig() {
        for (auto& l : links)
            l.next = stale;
    }
    Chain* link(char name) { return name == '-' ? nullptr : &links[name - 'A']; }
    // The subtraction is valid only for null or a pointer into links: &links[2] gives 'C'.
    char name(Chain* c) { return c ? static_cast<char>('A' + (c - links)) : '-'; }
    std::string order() {
        std::string out;
        // The limit of eight letters ends the walk if the links form a ring. The longest right
        // answer is four letters, such as "CABF".
        for (Chain* c = list.first(); c && out.size() < 8; c = c->next)
            out += name(c);
        return out;
    }
};

// One step: e X (enqueue), d X (dequeue, expecting X or '-' for null), r X (remove, taken
// out: 'y'/'n'), f X (insert_first), a X Y (insert_after X the link Y).
struct Step {
    char op;
    char item;
    char arg;
};

struct Case {
    const char* what;
    std::vector<Step> steps;
    const char* order;
};

TEST(Queue_Test, OperationSequencesKeepOrderAndTail) {
    const Case cases[] = {
        {"dequeue of an empty queue", {{'d', '-', 0}}, ""},
        {"dequeue of the only link empties the queue", {{'e', 'A', 0}, {'d', 'A', 0}}, ""},
        {"first in, first out", {{'e', 'A', 0}, {'e', 'B', 0}, {'e', 'C', 0}, {'d', 'A', 0}}, "BC"},
        {"dequeue until empty",
         {{'e', 'A', 0}, {'e', 'B', 0}, {'d', 'A', 0}, {'d', 'B', 0}, {'d', '-', 0}},
         ""},
        {"a dequeued link can queue again",
         {{'e', 'A', 0}, {'e', 'B', 0}, {'d', 'A', 0}, {'e', 'A', 0}},
         "BA"},
        {"remove of the last link makes its predecessor the tail",
         {{'e', 'A', 0}, {'e', 'B', 0}, {'e', 'C', 0}, {'r', 'C', 'y'}},
         "AB"},
        {"remove of a middle link",
         {{'e', 'A', 0}, {'e', 'B', 0}, {'e', 'C', 0}, {'r', 'B', 'y'}},
         "AC"},
        {"remove of the first link is a dequeue",
         {{'e', 'A', 0}, {'e', 'B', 0}, {'r', 'A', 'y'}},
         "B"},
        {"remove of the only link empties the queue", {{'e', 'A', 0}, {'r', 'A', 'y'}}, ""},
        {"remove of a link not in the queue",
         {{'e', 'A', 0}, {'e', 'B', 0}, {'r', 'C', 'n'}},
         "AB"},
        {"remove of a link already removed",
         {{'e', 'A', 0}, {'e', 'B', 0}, {'r', 'B', 'y'}, {'r', 'B', 'n'}},
         "A"},
        {"remove of null", {{'e', 'A', 0}, {'e', 'B', 0}, {'r', '-', 'n'}}, "AB"},
        {"remove from an empty queue", {{'r', 'A', 'n'}, {'r', '-', 'n'}}, ""},
        {"insert_first on an empty list makes the link first and last", {{'f', 'A', 0}}, "A"},
        {"insert_first keeps the tail", {{'e', 'A', 0}, {'e', 'B', 0}, {'f', 'C', 0}}, "CAB"},
        {"insert_after the last link makes the new link the last",
         {{'e', 'A', 0}, {'a', 'A', 'B'}},
         "AB"},
        {"insert_after a middle link", {{'e', 'A', 0}, {'e', 'C', 0}, {'a', 'A', 'B'}}, "ABC"},
        {"insert_after, then remove of the new last link",
         {{'e', 'A', 0}, {'a', 'A', 'B'}, {'r', 'B', 'y'}},
         "A"},
        {"insert_first behind a drained queue", {{'e', 'A', 0}, {'d', 'A', 0}, {'f', 'B', 0}}, "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        for (const Step& s : c.steps) {
            // For 'd' the letter is the expected result, so item goes unused there; for '-' it is
            // null, which is how remove gets its null.
            Chain* item = rig.link(s.item);
            switch (s.op) {
            case 'e':
                rig.list.enqueue(item);
                break;
            case 'd': {
                Chain* got = rig.list.dequeue();
                EXPECT_EQ(rig.name(got), s.item);
                // Null is a right answer for an empty queue, so next is looked at only when a link
                // came back.
                if (got) {
                    EXPECT_EQ(got->next, nullptr) << "a dequeued link keeps no next";
                }
                break;
            }
            case 'r': {
                bool removed = rig.list.remove(item);
                EXPECT_EQ(removed, s.arg == 'y');
                // The check also guards the read of item->next, as item is null in the cases that
                // remove '-'.
                if (removed) {
                    EXPECT_EQ(item->next, nullptr) << "a removed link keeps no next";
                }
                break;
            }
            case 'f':
                rig.list.insert_first(item);
                break;
            case 'a':
                rig.list.insert_after(item, rig.link(s.arg));
                break;
            }
        }
        EXPECT_EQ(rig.order(), c.order);
        // The tail, seen through what it does: the next enqueue lands behind the last link.
        rig.list.enqueue(rig.link('F'));
        EXPECT_EQ(rig.order(), std::string(c.order) + "F");
        EXPECT_EQ(rig.link('F')->next, nullptr);
    }
}

} // namespace
