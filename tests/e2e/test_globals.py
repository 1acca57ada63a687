"""The global objects of the images, as their symbol tables name them: the product image
holds exactly the system's globals, none of the demo's; the demo image adds only the demo
application and its stack."""
import subprocess

from machine import image

SYSTEM = {"console", "keyboard", "cpu", "interrupt_controller", "gate_table", "guard",
          "game_stack", "game", "organizer", "watch", "screen_lock", "bellringer", "rtc"}
# The start-up code's own: the boot stack, the linker's section bounds, the C++ run-time's
# handle for destructor registration.
START_UP = {"boot_stack", "__dso_handle"}


def global_objects(elf):
    out = subprocess.run(["nm", "-C", elf], stdout=subprocess.PIPE, check=True).stdout.decode()
    fields = [line.split(" ", 2) for line in out.splitlines()]
    names = {f[2] for f in fields if len(f) == 3 and f[1] in ("B", "D", "G", "S")}
    return {n for n in names if not (n.startswith("__") and n.endswith(("_start", "_end")))} - START_UP


def test_product_image_holds_the_system_globals_only():
    assert global_objects(image("kernel.elf")) == SYSTEM


def test_demo_image_adds_the_application_and_its_stack():
    assert global_objects(image("demo.elf")) == SYSTEM | {"application", "application_stack"}
