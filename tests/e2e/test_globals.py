"""The global objects of the images, as their symbol tables name them: the product image
holds exactly the system's globals, none of the demo's; the demo image adds only the demo
application and its stack. And the routines that build them, in the order start-up calls
them."""
import struct
import subprocess

from test_image_layout import segments
from tools.machines.paths import image

SYSTEM = {"console", "keyboard", "cpu", "interrupt_controller", "gate_table", "guard",
          "game_stack", "game", "organizer", "watch", "screen_lock", "bellringer", "rtc"}
# The start-up code's own: the boot stack, the linker's section bounds, the C++ run-time's
# handle for destructor registration.
START_UP = {"boot_stack", "__dso_handle"}


def global_objects(elf):
    out = subprocess.run(["nm", "-C", elf], stdout=subprocess.PIPE, check=True).stdout.decode()
    fields = [line.split(" ", 2) for line in out.splitlines()]
    names = {f[2] for f in fields if len(f) == 3 and f[1] in ("B", "D", "G", "S")}
    linker_marks = {n for n in names if n.startswith("__") and n.endswith(("_start", "_end"))}
    return names - linker_marks - START_UP


def test_product_image_holds_the_system_globals_only():
    assert global_objects(image("kernel.elf")) == SYSTEM


def test_demo_image_adds_the_application_and_its_stack():
    assert global_objects(image("demo.elf")) == SYSTEM | {"application", "application_stack"}


def construction_order(elf):
    """The static-initialisation routines of the image, by name, in the order start-up
    calls them: from the last entry of the list to the first."""
    out = subprocess.run(["nm", elf], stdout=subprocess.PIPE, check=True).stdout.decode()
    fields = [line.split() for line in out.splitlines()]
    address = {f[2]: int(f[0], 16) for f in fields if len(f) == 3}
    routine = {int(f[0], 16): f[2] for f in fields if len(f) == 3 and f[1] in "tT"}
    with open(elf, "rb") as f:
        data = f.read()
    _, loads = segments(data)
    offset, vaddr = loads[0][1], loads[0][2]
    start, end = address["__init_start"], address["__init_end"]
    entries = struct.unpack_from("<%dI" % ((end - start) // 4), data, offset + start - vaddr)
    return [routine[entry] for entry in reversed(entries)]


# The compiler names a source's routine after its first global object: console stands
# first in boot/globals.cc, whose one routine builds the objects in the order they stand.
def test_one_routine_builds_the_system_globals_before_the_demo_application():
    assert construction_order(image("kernel.elf")) == ["_GLOBAL__sub_I_console"]
    assert construction_order(image("demo.elf")) == ["_GLOBAL__sub_I_console",
                                                     "_GLOBAL__sub_I_application_stack"]
