#!/usr/bin/env python3
"""Reads the optimised images and fails where the compiler moved an access of another
global object (named by its address, or reached through a register) across a store to the
guard's flag: an access that the source makes inside
a section but the code makes before the store that takes the guard, or after the store
that frees it. An interrupt in that window finds the guard free and runs its epilogues,
which may switch threads, while the section acts on what it read before.

The straight run of code on each side of such a store is looked at (up to a call, return,
jump or interrupt-flag instruction; none where the run before the store begins with cli,
as no interrupt can come in it); where each access comes from in the source is read
from the images' line tables through the inlined calls, and compared with the store's.

Usage: check_guard_barrier.py IMAGE...
"""
import re
import subprocess
import sys

# Instructions that end the straight run: control leaves or the interrupt flag changes.
RUN_ENDS = re.compile(r"^(call|ret|jmp|iret|cli|sti|hlt|int)\b")
INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\s+(\S+)\s*(.*)$")
FUNCTION = re.compile(r"^[0-9a-f]+ <(.*)>:$")
# An absolute address as a memory operand (not an immediate $0x...), with or without an
# index register: 0x108e44 or 0x1110cc(%eax,%eax,2).
ABSOLUTE = re.compile(r"(?<![$\w])0x([0-9a-f]+)(?![\w])")
# Instructions with a memory operand that touch no memory.
NO_ACCESS = ("lea", "nop", "nopw", "nopl")
# Memory through a base register other than the stack's: an object whose address the code
# holds, such as a semaphore passed by reference.
THROUGH_REGISTER = re.compile(r"\((%e(?:ax|bx|cx|dx|si|di))\b")
FLAG_STORE = re.compile(r"^movb\s+\$0x([01]),0x([0-9a-f]+)$")


def run(*command):
    return subprocess.run(command, stdout=subprocess.PIPE, check=True, text=True).stdout


def flag_address(elf):
    out = run("gdb", "-batch", "-nx", "-ex", "print/x (unsigned)&guard.is_free", elf)
    return int(out.split()[-1], 16)


def global_objects(elf):
    """(start, end, name) of every object in the data sections."""
    objects = []
    for line in run("nm", "-S", "-C", elf).splitlines():
        parts = line.split(None, 3)
        if len(parts) == 4 and parts[2] in "bBdDrR" and int(parts[1], 16) > 0:
            start = int(parts[0], 16)
            objects.append((start, start + int(parts[1], 16), parts[3]))
    return objects


def functions(elf):
    """Each function's instructions as (address, mnemonic, operands)."""
    result, current = {}, None
    for line in run("objdump", "-d", "-C", "--no-show-raw-insn", elf).splitlines():
        m = FUNCTION.match(line)
        if m:
            current = result.setdefault(m.group(1), [])
            continue
        m = INSTRUCTION.match(line)
        if m and current is not None:
            current.append((int(m.group(1), 16), m.group(2), m.group(3).split("#")[0].strip()))
    return result


def sources(elf, addresses):
    """For each address, its chain of source positions, outermost first: (function, file,
    line) of the function it is in, then of each call inlined into it."""
    if not addresses:
        return {}
    out = run("addr2line", "-a", "-i", "-f", "-C", "-e", elf, *["%#x" % a for a in addresses])
    chains, current = {}, None
    lines = out.splitlines()
    i = 0
    while i < len(lines):
        if re.match(r"^0x[0-9a-f]+$", lines[i]):
            current = chains.setdefault(int(lines[i], 16), [])
            i += 1
            continue
        position = lines[i + 1].split(" ")[0]
        file, _, line = position.rpartition(":")
        current.insert(0, (lines[i], file, int(line) if line.isdigit() else 0))
        i += 2
    return chains


def order(access, store):
    """-1 if the source has the access before the store, 1 after, 0 if it cannot tell."""
    for a, s in zip(access, store):
        if a[:2] != s[:2]:
            return 0
        if a[2] != s[2]:
            return -1 if a[2] < s[2] else 1
    return 0


def straight_run(code, at, step):
    i = at + step
    while 0 <= i < len(code) and not RUN_ENDS.match(code[i][1]):
        yield code[i]
        i += step


def interrupts_off(code, at):
    """The straight run up to the store begins with cli: no interrupt can come between."""
    i = at - 1
    while i >= 0 and not RUN_ENDS.match(code[i][1]):
        i -= 1
    return i >= 0 and code[i][1] == "cli"


def moved_accesses(elf):
    flag = flag_address(elf)
    objects = [o for o in global_objects(elf) if not o[0] <= flag < o[1]]

    def other_global(operands):
        for m in ABSOLUTE.finditer(operands):
            address = int(m.group(1), 16)
            for start, end, name in objects:
                if start <= address < end:
                    return name
        m = THROUGH_REGISTER.search(operands)
        return m and "an object at %s" % m.group(1)

    suspects = []  # (function, store, taking, access, object)
    stores = 0
    for name, code in functions(elf).items():
        for i, (address, mnemonic, operands) in enumerate(code):
            m = FLAG_STORE.match("%s %s" % (mnemonic, operands))
            if not m or int(m.group(2), 16) != flag:
                continue
            taking = m.group(1) == "0"
            stores += 1
            if interrupts_off(code, i):
                continue
            # Taking the guard: what comes before it may have been hoisted out of the
            # section; freeing it: what comes after may have sunk out of it.
            for access in straight_run(code, i, -1 if taking else 1):
                target = access[1] not in NO_ACCESS and other_global(access[2])
                if target:
                    suspects.append((name, (address, mnemonic, operands), taking, access,
                                     target))
    if not stores:
        return ["no store to the guard's flag at %#x found" % flag]
    chains = sources(elf, sorted({s[1][0] for s in suspects} | {s[3][0] for s in suspects}))
    faults = []
    for name, store, taking, access, target in suspects:
        where = order(chains[access[0]], chains[store[0]])
        if (taking and where > 0) or (not taking and where < 0):
            faults.append("%s: %#x %s %s (%s, %s:%d) moved %s %#x %s %s (guard %s)" % (
                name, access[0], access[1], access[2], target, chains[access[0]][-1][1],
                chains[access[0]][-1][2], "above" if taking else "below", store[0], store[1],
                store[2], "taken" if taking else "freed"))
    return faults


def main(images):
    failed = False
    for elf in images:
        faults = moved_accesses(elf)
        for fault in faults:
            print("%s: %s" % (elf, fault))
        failed |= bool(faults)
        if not faults:
            print("%s: no access of another global moved across the guard's flag" % elf)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
