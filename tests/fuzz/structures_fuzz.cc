// The kernel's lists and its number formatting against references of the C++ library: a
// Queue, a List and a Waitingroom against std::deque, the bellringer's delta list against
// the ringing times in a std::multimap, and O_Stream's numbers against snprintf, in every
// base and for every width of integer, across the flushes of its line buffer.
#include <cinttypes>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include "devices/o_stream.h"
#include "sync/bellringer.h"
#include "sync/waitingroom.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/unit/stub_customer.h"

namespace {

constexpr int items = 8;

void erase(std::deque<int>& model, int i) {
    for (auto it = model.begin(); it != model.end(); ++it)
        if (*it == i) {
            model.erase(it);
            return;
        }
}

struct Item : Chain {};

// A queue and a list, with items in at most one of them at a time.
struct Queues {
    Item item[items];
    Queue queue;
    List list;
    std::deque<int> in_queue, in_list;
    const char* fifo = "Queue and List hold what a std::deque holds, in its order";

    int where(int i) const {
        for (int j : in_queue)
            if (j == i)
                return 1;
        for (int j : in_list)
            if (j == i)
                return 2;
        return 0;
    }

    // Operations 0, 3, 4 and 5 put an item in, one that is in neither yet.
    void step(Fuzz_Input& in) {
        int op = in.below(7), i = in.below(items);
        bool putting = op == 0 || (op >= 3 && op <= 5);
        if (putting && where(i) != 0)
            return;
        switch (op) {
        case 0:
            queue.enqueue(&item[i]);
            in_queue.push_back(i);
            break;
        case 1: {
            Chain* got = queue.dequeue();
            PROPERTY(got == (in_queue.empty() ? nullptr : &item[in_queue.front()]), fifo);
            if (!in_queue.empty())
                in_queue.pop_front();
            break;
        }
        case 2:
            PROPERTY(queue.remove(&item[i]) == (where(i) == 1), fifo);
            erase(in_queue, i);
            break;
        case 3:
            list.insert_first(&item[i]);
            in_list.push_front(i);
            break;
        case 4:
            if (!in_list.empty()) {
                size_t at = static_cast<size_t>(in.below(items)) % in_list.size();
                list.insert_after(&item[in_list[at]], &item[i]);
                in_list.insert(in_list.begin() + static_cast<long>(at) + 1, i);
            }
            break;
        case 5:
            list.enqueue(&item[i]);
            in_list.push_back(i);
            break;
        default:
            PROPERTY(list.remove(&item[i]) == (where(i) == 2), fifo);
            erase(in_list, i);
        }
        check();
    }

    void check() const {
        const Chain* link = list.first();
        for (int i : in_list) {
            PROPERTY(link == &item[i], fifo);
            link = link->next;
        }
        PROPERTY(link == nullptr, fifo);
        for (int i = 0; i < items; i++) {
            PROPERTY(list.ends_with(&item[i]) == (!in_list.empty() && in_list.back() == i), fifo);
            PROPERTY(queue.ends_with(&item[i]) == (!in_queue.empty() && in_queue.back() == i),
                     fifo);
            PROPERTY((item[i].next != nullptr) <= (where(i) != 0), fifo);
        }
    }

    void finish() {
        while (queue.dequeue()) {
        }
        while (list.dequeue()) {
        }
    }
};

// A room whose longest waiter can be taken out, as semaphores and bells do.
struct Room : Waitingroom {
    using Waitingroom::next_customer;
};

struct Waiters {
    Stub_Customer customer[4];
    Room room;
    std::deque<int> model;
    const char* order = "a Waitingroom releases its customers in arrival order";

    void step(Fuzz_Input& in) NO_THREAD_SAFETY_ANALYSIS {
        int op = in.below(3), i = in.below(4);
        bool waiting = false;
        for (int j : model)
            waiting |= j == i;
        if (op == 0 && !waiting) {
            room.enqueue(&customer[i]);
            model.push_back(i);
        } else if (op == 1) {
            Customer* got = room.next_customer();
            PROPERTY(got == (model.empty() ? nullptr : &customer[model.front()]), order);
            if (!model.empty())
                model.pop_front();
        } else if (op == 2) {
            room.remove(&customer[i]);
            erase(model, i);
        }
    }

    void finish() {
        while (room.next_customer()) {
        }
    }
};

// Bells that note when they ring, and may be added again from their ring.
struct Bells;
struct Noted_Bell : Bell {
    Bells* bells = nullptr;
    int id = 0;
    void ring() override;
};

struct Bells {
    Fuzz_Input& in;
    Bellringer ringer;
    Noted_Bell bell[items];
    long now = 0; // checks so far: one tick each
    long serial = 0;
    // Ringing time and order of adding, for each bell pending.
    std::multimap<std::pair<long, long>, int> pending;
    std::deque<int> rung;
    const char* on_time = "every bell rings once, at its tick, in the order of adding";

    explicit Bells(Fuzz_Input& input) : in(input) {
        for (int i = 0; i < items; i++) {
            bell[i].bells = this;
            bell[i].id = i;
        }
    }

    bool is_pending(int i) const {
        for (auto& p : pending)
            if (p.second == i)
                return true;
        return false;
    }

    void add(int i, int ticks) NO_THREAD_SAFETY_ANALYSIS {
        ringer.add(&bell[i], ticks);
        pending.insert({{now + (ticks < 1 ? 1 : ticks), serial++}, i});
    }

    void cancel(int i) NO_THREAD_SAFETY_ANALYSIS {
        ringer.cancel(&bell[i]);
        for (auto it = pending.begin(); it != pending.end(); ++it)
            if (it->second == i) {
                pending.erase(it);
                break;
            }
    }

    // A tick: the bells due ring, in order; a ringing one may be added again.
    void check() NO_THREAD_SAFETY_ANALYSIS {
        now++;
        std::deque<int> due;
        while (!pending.empty() && pending.begin()->first.first <= now) {
            due.push_back(pending.begin()->second);
            pending.erase(pending.begin());
        }
        rung.clear();
        expected = &due;
        ringer.check();
        PROPERTY(due.empty(), on_time);
        expected = nullptr;
    }

    std::deque<int>* expected = nullptr;

    void rang(int i) {
        PROPERTY(expected && !expected->empty() && expected->front() == i, on_time);
        expected->pop_front();
        if (!in.done() && in.below(4) == 0)
            add(i, in.below(8) - 1);
    }

    void step() {
        int op = in.below(4), i = in.below(items);
        if (op == 0 && !is_pending(i))
            add(i, in.below(16) - 1);
        else if (op == 1)
            cancel(i);
        else if (op >= 2)
            check();
    }

    void finish() {
        for (int i = 0; i < 64 && !pending.empty(); i++)
            check();
        PROPERTY(pending.empty() && !ringer.first(), on_time);
    }
};

void Noted_Bell::ring() {
    bells->rang(id);
}

// Collects what the stream flushes.
struct Text_Stream : O_Stream {
    std::string out;
    void flush() override {
        out.append(buffer, static_cast<size_t>(pos));
        pos = 0;
    }
};

struct Numbers {
    Text_Stream stream;
    std::string want;
    int base = 0;

    static std::string reference(unsigned long bits, bool negative, int base) {
        char text[64];
        if (base == 0 && negative)
            std::snprintf(text, sizeof text, "-%lu", 0ul - bits);
        else if (base == 0)
            std::snprintf(text, sizeof text, "%lu", bits);
        else if (base == 1)
            std::snprintf(text, sizeof text, "0x%lX", bits);
        else if (base == 2)
            std::snprintf(text, sizeof text, "0o%lo", bits);
        else {
            std::string b = "0b";
            bool started = false;
            for (int i = 31; i >= 0; i--) {
                bool one = (bits >> i) & 1;
                started |= one;
                if (started || i == 0)
                    b += one ? '1' : '0';
            }
            return b;
        }
        return text;
    }

    // Signed values in other bases than decimal show their 32-bit two's complement.
    template <class Integer> void number(Integer value) {
        stream << value;
        bool negative = std::is_signed<Integer>::value && static_cast<long>(value) < 0;
        want += reference(static_cast<unsigned long>(static_cast<long>(value)), negative, base);
    }

    void step(Fuzz_Input& in) {
        int op = in.below(12);
        unsigned long v = 0;
        for (int i = 0; i < 4; i++)
            v = v << 8 | static_cast<unsigned long>(in.byte());
        static O_Stream& (*const bases[4])(O_Stream&) = {dec, hex, oct, bin};
        switch (op) {
        case 0:
        case 1:
        case 2:
        case 3:
            stream << bases[op];
            base = op;
            return;
        case 4:
            number(static_cast<unsigned char>(v));
            break;
        case 5:
            number(static_cast<short>(v));
            break;
        case 6:
            number(static_cast<unsigned short>(v));
            break;
        case 7:
            number(static_cast<int>(v));
            break;
        case 8:
            number(static_cast<long>(v));
            break;
        case 9:
            number(static_cast<unsigned int>(v));
            break;
        case 10:
            stream << reinterpret_cast<const void*>(v);
            want += reference(v, false, 1);
            base = 0;
            break;
        default:
            stream << endl;
            want += '\n';
            return;
        }
        stream << ' ';
        want += ' ';
    }

    void finish() {
        stream.flush();
        PROPERTY(stream.out == want, "O_Stream writes numbers as snprintf does");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fresh_machine();
    Fuzz_Input in(data, size);
    Queues queues;
    Waiters waiters;
    Bells bells(in);
    Numbers numbers;
    while (!in.done()) {
        switch (in.below(4)) {
        case 0:
            queues.step(in);
            break;
        case 1:
            waiters.step(in);
            break;
        case 2:
            bells.step();
            break;
        default:
            numbers.step(in);
        }
    }
    queues.finish();
    waiters.finish();
    bells.finish();
    numbers.finish();
    return 0;
}
