"""High-water marks of the game's two thread stacks in a running machine. The stacks live
in zero-initialised storage and grow down from their top, so the bytes still zero at their
low end have never been used (a pushed zero word may hide a little more use)."""
from tools.machines import product, symbols

STACKS = {"game": "game_stack", "updater": "game.updater_stack"}
# The demo's: its application thread and a loop for each counter.
DEMO_STACKS = dict([("application", "application_stack")] +
                   [("loop %d" % i, "application.loop_stacks[%d]" % i)
                    for i in range(len(product.COUNTERS))])


def addresses(elf, stacks=STACKS):
    """{name: (address, size)} of each stack, from the image's debug information."""
    return dict(zip(stacks, symbols.lookup(elf, *stacks.values())))


def high_water(machine, elf, stacks=STACKS):
    """{name: (bytes used at most, size)} of each stack."""
    marks = {}
    for name, (address, size) in addresses(elf, stacks).items():
        data = machine.memory(address, size)
        unused = len(data) - len(data.lstrip(b"\0"))
        marks[name] = (size - unused, size)
    return marks


def report(marks):
    return ", ".join("%s stack %d of %d bytes" % (name, used, size)
                     for name, (used, size) in marks.items())
