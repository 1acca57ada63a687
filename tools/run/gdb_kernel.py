"""gdb commands on the kernel's state, read from its own structures by their symbols (the
global objects of boot/globals.cc and the demo's), on the debugging and the optimised
images alike. Load it with `gdb -x tools/run/gdb_kernel.py`; make debug, make gdb and make
replay-gdb do.

  kthreads   every thread: its object and class, its stack and how much of it was used,
             its state (running, idle, ready in queue order, waiting on which semaphore
             or sleeping in which buzzer until which tick, outside every queue)
  kbt N      the backtrace of thread N of kthreads, from the registers it saved when it
             left the processor (the running one: bt)
  kguard     whether the guard is held, and the epilogues queued for it
  kbells     the bellringer's bells in ringing order, with their ticks

A frame filter also names the interrupt frames of a backtrace: where gdb would say
"<signal handler called>" (the entry path's call-frame information marks the frame so,
since its saved EIP is the interrupted instruction), it says common_entry (vector=N).
"""
import re

import gdb
from gdb.FrameDecorator import FrameDecorator

# The clock's rate: one tick of the bellringer is 1000/512 ms.
TICKS_PER_SECOND = 512
# EFLAGS' interrupt flag.
INTERRUPT_FLAG = 0x200
# The template of the threads' stacks: byte arrays, looked at as a whole.
STACK_TYPE = "Stack<"


def value_of(name):
    return gdb.parse_and_eval(name)


def derives_from(gdb_type, base):
    """True when the class gdb_type is base or derives from it."""
    t = gdb_type.strip_typedefs()
    if t.code != gdb.TYPE_CODE_STRUCT:
        return False
    if t.name == base:
        return True
    return any(f.is_base_class and derives_from(f.type, base) for f in t.fields())


def upcast(value, *path):
    """value seen as its base class, through the named bases (unambiguous where a class
    has two bases of the same kind, as Thread's two Chain links)."""
    for base in path:
        value = value.cast(gdb.lookup_type(base))
    return value


def address(value):
    return int(value.address)


def field_path(value, offset):
    """The member of value that holds the byte at offset, as '.a.b[2]', or ''."""
    t = value.type.strip_typedefs()
    if t.code == gdb.TYPE_CODE_ARRAY:
        size = t.target().strip_typedefs().sizeof
        if size:
            i = offset // size
            return "[%d]" % i + field_path(value[i], offset - i * size)
    if t.code != gdb.TYPE_CODE_STRUCT:
        return ""
    for f in t.fields():
        if not hasattr(f, "bitpos") or f.artificial:
            continue
        start = f.bitpos // 8
        if start <= offset < start + f.type.strip_typedefs().sizeof:
            inner = field_path(value[f], offset - start)
            return inner if f.is_base_class else "." + f.name + inner
    return ""


def name_of(addr):
    """The global object, and its member, that an address lies in: 'keyboard.available'."""
    said = gdb.execute("info symbol %d" % addr, to_string=True)
    m = re.match(r"(\S+)(?: \+ (\d+))? in section", said)
    if not m:
        return "0x%x" % addr
    try:
        return m.group(1) + field_path(value_of(m.group(1)), int(m.group(2) or 0))
    except gdb.error:
        return m.group(0).replace(" in section", "")


def owner_of(link):
    """The object whose queue link stands at this address: 'watch', 'game.updater'."""
    name = name_of(link)
    return name[:-len(".next")] if name.endswith(".next") else name


def global_objects():
    """Name and value of every global object the debug information describes."""
    listed = gdb.execute("info variables -q -n", to_string=True)
    seen = []
    for line in listed.splitlines():
        m = re.match(r"^(?:\d+:)?\s*(?:static )?[^(]*?\b([A-Za-z_]\w*)(?:\[\d+\])*;$", line)
        if m and m.group(1) not in seen:
            seen.append(m.group(1))
    for name in seen:
        try:
            yield name, value_of(name)
        except gdb.error:
            pass


def members(name, value):
    """The global object and every member object and array element within it, by name."""
    yield name, value
    t = value.type.strip_typedefs()
    if t.code == gdb.TYPE_CODE_ARRAY:
        low, high = t.range()
        if t.target().strip_typedefs().code in (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_ARRAY):
            for i in range(low, high + 1):
                yield from members("%s[%d]" % (name, i), value[i])
    elif t.code == gdb.TYPE_CODE_STRUCT and not (t.name or "").startswith(STACK_TYPE):
        for f in t.fields():
            if not f.is_base_class and not f.artificial and hasattr(f, "bitpos"):
                yield from members(name + "." + f.name, value[f])


def all_objects():
    for name, value in global_objects():
        yield from members(name, value)


def threads():
    """Every Thread among the global objects and their members, with its name."""
    return [(name, value) for name, value in all_objects()
            if derives_from(value.type, "Thread")]


def stacks():
    """(low, high, name) of every Stack<N> among the globals and their members."""
    return [(address(value), address(value) + value.type.sizeof, name)
            for name, value in all_objects()
            if (value.type.strip_typedefs().name or "").startswith(STACK_TYPE)]


def queue_links(queue):
    """The addresses of the links in a Queue (or List), front first."""
    links, link = [], queue["head"]
    while int(link) and len(links) < 1000:
        links.append(int(link))
        link = link.dereference()["next"]
    return links


def entrant_link(thread):
    return address(upcast(thread, "Customer", "Entrant", "Chain"))


def bell_link(thread):
    return address(upcast(thread, "Guarded_Buzzer", "Buzzer", "Bell", "Chain"))


def bells():
    """(link address, wait_ticks, ticks from now) of the bellringer's bells, in order."""
    found, total = [], 0
    bell_type = gdb.lookup_type("Bell")
    chain = gdb.lookup_type("Chain")
    for link in queue_links(value_of("bellringer").cast(gdb.lookup_type("Queue"))):
        # A Bell's Chain base: found by the offset the type gives it.
        offset = next(f.bitpos // 8 for f in bell_type.fields() if f.type == chain)
        bell = gdb.Value(link - offset).cast(bell_type.pointer()).dereference()
        total += int(bell["wait_ticks"])
        found.append((link, bell, int(bell["wait_ticks"]), total))
    return found


def now():
    return int(value_of("rtc")["tick_count"])


def describe_room(room, thread_names):
    """What a thread waits on: its waiting room named, with the bell of a buzzer."""
    dynamic = room.dynamic_type
    where = address(room)
    for name, t in thread_names:
        if address(upcast(t, "Guarded_Buzzer", "Buzzer", "Waitingroom")) == where:
            link = bell_link(t)
            ring = [b for b in bells() if b[0] == link]
            if ring:
                return "sleeping in the buzzer of %s until tick %d (in %d ticks, %.0f ms)" % (
                    name, now() + ring[0][3], ring[0][3], ring[0][3] * 1000 / TICKS_PER_SECOND)
            return "sleeping in the buzzer of %s, which is not set" % name
    kind = dynamic.name or str(dynamic)
    if derives_from(dynamic, "Semaphore"):
        sem = room.cast(gdb.lookup_type("Semaphore").pointer()).dereference()
        return "waiting on %s (%s, value %d)" % (name_of(where), kind, int(sem["value"]))
    return "waiting in %s (%s)" % (name_of(where), kind)


def thread_table():
    """Rows of kthreads: (name, thread value, class, state, stack text)."""
    found = threads()
    organizer = value_of("organizer").cast(gdb.lookup_type("Scheduler"))
    active = int(organizer.cast(gdb.lookup_type("Dispatcher"))["active_entrant"])
    idling = bool(organizer["idling"])
    ready = queue_links(organizer["ready_queue"])
    all_stacks = stacks()
    esp = int(gdb.parse_and_eval("$esp"))
    rows = []
    for name, t in found:
        entrant = address(upcast(t, "Customer", "Entrant"))
        room = upcast(t, "Customer")["waiting_room"]
        link = entrant_link(t)
        if entrant == active and not idling:
            state = "running"
        elif entrant == active:
            state = "idle: halts in exit until an interrupt readies somebody"
            if int(room):
                state += "; " + describe_room(room.dereference(), found)
        elif link in ready:
            state = "ready, %d. in the ready queue" % (ready.index(link) + 1)
        elif int(room):
            state = describe_room(room.dereference(), found)
        else:
            state = "outside every queue, until somebody readies it"
        saved = int(upcast(t, "Coroutine")["regs"]["esp"])
        here = esp if entrant == active else saved
        stack = "stack ?"
        for low, high, stack_name in all_stacks:
            if low <= here <= high:
                stack = "stack %s, %s" % (stack_name, stack_use(low, high))
        rows.append((name, t, t.dynamic_type.name or str(t.type), state, stack))
    return rows


def stack_use(low, high):
    """How much of a stack has been used: the stacks lie in the zeroed .bss and grow
    down, so the lowest byte that is no longer zero marks the deepest use so far."""
    memory = bytes(gdb.selected_inferior().read_memory(low, high - low))
    deepest = next((i for i, b in enumerate(memory) if b), len(memory))
    used = high - low - deepest
    return "%d of %d bytes used (%d%%)" % (used, high - low, 100 * used // (high - low))


class KThreads(gdb.Command):
    """List the kernel's threads: object, class, state and stack use.
Usage: kthreads"""

    def __init__(self):
        super().__init__("kthreads", gdb.COMMAND_STATUS)

    def invoke(self, argument, from_tty):
        for i, (name, t, kind, state, stack) in enumerate(thread_table()):
            gdb.write("%d  %s (%s) at 0x%x: %s\n   %s\n" % (
                i, name, kind, address(t), state, stack))


REGISTERS = ("eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi", "eip", "eflags")


class KBt(gdb.Command):
    """Backtrace of kernel thread N (the number kthreads gives), from the registers it
saved when it left the processor; the registers of the machine are put back afterwards.
Usage: kbt N"""

    def __init__(self):
        super().__init__("kbt", gdb.COMMAND_STACK)

    def invoke(self, argument, from_tty):
        rows = thread_table()
        try:
            name, t, kind, state, stack = rows[int(argument)]
        except (ValueError, IndexError):
            raise gdb.GdbError("kbt N: N is a thread's number in kthreads, 0 to %d"
                               % (len(rows) - 1))
        gdb.write("%s (%s): %s\n" % (name, kind, state))
        if state == "running" or state.startswith("idle"):
            gdb.execute("bt")
            return
        regs = upcast(t, "Coroutine")["regs"]
        esp = int(regs["esp"])
        entry = int(value_of("(unsigned) &context_entry"))
        word = gdb.Value(esp).cast(gdb.lookup_type("unsigned").pointer()).dereference()
        if int(word) == entry:
            gdb.write("It has not run yet: its first switch enters context_entry, which calls "
                      "launch(&%s).\n" % name)
            return
        saved = {r: int(gdb.parse_and_eval("$" + r)) for r in REGISTERS}
        # Where the thread stands: on the return of context_switch, its saved registers
        # loaded, its stack pointer at the return address into its scheduler.
        ret = context_switch_return()
        try:
            for r in ("ebx", "esi", "edi", "ebp", "esp"):
                gdb.execute("set $%s = %d" % (r, int(regs[r])), to_string=True)
            gdb.execute("set $eip = %d" % ret, to_string=True)
            gdb.execute("bt")
        finally:
            for r in REGISTERS:
                gdb.execute("set $%s = %d" % (r, saved[r]), to_string=True)
            gdb.execute("maintenance flush register-cache", to_string=True)


def context_switch_return():
    """The address of context_switch's ret, where a switched-out thread resumes."""
    start = int(value_of("(unsigned) &context_switch"))
    arch = gdb.selected_inferior().architecture()
    for insn in arch.disassemble(start, count=40):
        if insn["asm"].split()[0].startswith("ret"):
            return insn["addr"]
    raise gdb.GdbError("no ret in context_switch")


class KGuard(gdb.Command):
    """Show whether the guard is held, and the epilogues queued for it.
Usage: kguard"""

    def __init__(self):
        super().__init__("kguard", gdb.COMMAND_STATUS)

    def invoke(self, argument, from_tty):
        guard = value_of("guard")
        free = bool(guard.cast(gdb.lookup_type("Locker"))["is_free"])
        eflags = int(gdb.parse_and_eval("$eflags"))
        interrupts = "enabled" if eflags & INTERRUPT_FLAG else "disabled"
        gdb.write("guard: %s; interrupts %s\n" % ("free" if free else "held", interrupts))
        links = queue_links(guard["epilogue_queue"])
        if not links:
            gdb.write("no epilogue queued\n")
        for i, link in enumerate(links):
            gdb.write("%d. epilogue of %s queued\n" % (i + 1, owner_of(link)))


class KBells(gdb.Command):
    """List the bellringer's bells in ringing order, with their ticks.
Usage: kbells"""

    def __init__(self):
        super().__init__("kbells", gdb.COMMAND_STATUS)

    def invoke(self, argument, from_tty):
        ticks = now()
        found = bells()
        gdb.write("rtc.tick_count %d; %d bell%s\n" % (ticks, len(found),
                                                      "" if len(found) == 1 else "s"))
        for i, (link, bell, wait, total) in enumerate(found):
            owner = bell.dynamic_type.name or str(bell.type)
            gdb.write("%d. %s (%s): wait_ticks %d, rings in %d ticks, at tick %d\n" % (
                i + 1, owner_of(link), owner, wait, total, ticks + total))


class Argument:
    """One argument of a decorated frame, as gdb's frame printer asks for it."""

    def __init__(self, name, value):
        self.name, self.number = name, value

    def symbol(self):
        return self.name

    def value(self):
        return gdb.Value(self.number)


class Kernel_Frame(FrameDecorator):
    """A frame named as gdb's own backtrace names it; an interrupt frame, by the entry
    path's name and the vector that came in."""

    def __init__(self, frame, vector=None):
        super().__init__(frame)
        self.vector = vector

    def function(self):
        name = self.inferior_frame().name()
        if self.vector is None:
            return name or super().function()
        return name or "common_entry"

    def frame_args(self):
        if self.vector is None:
            return super().frame_args()
        return [Argument("vector", self.vector)]


class Interrupt_Frames:
    """Names the frames of the interrupt entry path by their vector."""

    def __init__(self):
        self.name = "kernel-interrupt-frames"
        self.priority = 100
        self.enabled = True
        gdb.frame_filters[self.name] = self

    def filter(self, frames):
        for decorated in frames:
            frame = decorated.inferior_frame()
            vector = None
            if frame.type() == gdb.SIGTRAMP_FRAME and frame.newer() is not None:
                try:
                    # common_entry pushed the vector as interrupt_dispatch's argument, which
                    # the frame returns from.
                    esp = int(frame.read_register("esp"))
                    word = gdb.Value(esp).cast(gdb.lookup_type("unsigned").pointer())
                    vector = int(word.dereference()) & 0xFF
                except gdb.error:
                    pass
            yield Kernel_Frame(decorated, vector)


KThreads()
KBt()
KGuard()
KBells()
Interrupt_Frames()
