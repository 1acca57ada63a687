# Front end: everything is built by CMake in build/; these targets are what users type.
BUILD   := build
QEMU    := qemu-system-i386
QFLAGS  := -m 32
PYTHON  := /usr/bin/python3
DISPLAY_FLAGS := $(if $(DISPLAY),,-display curses)
DEBUG_DISPLAY := $(if $(DISPLAY),,-display none) -monitor none -serial none

.PHONY: all deps configure run run-demo iso run-iso debug test bench soak screenshot format clean

all: deps configure
	cmake --build $(BUILD) --target kernel.elf demo.elf -j

deps:
	@tools/install-deps.sh

configure:
	@test -f $(BUILD)/Makefile || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@ln -sf $(BUILD)/compile_commands.json compile_commands.json

run: deps all
	$(QEMU) $(QFLAGS) $(DISPLAY_FLAGS) -kernel $(BUILD)/kernel.elf

run-demo: deps all
	$(QEMU) $(QFLAGS) $(DISPLAY_FLAGS) -kernel $(BUILD)/demo.elf

iso: deps configure
	cmake --build $(BUILD) --target kernel.iso -j

run-iso: iso
	$(QEMU) $(QFLAGS) $(DISPLAY_FLAGS) -cdrom $(BUILD)/kernel.iso

# gdb starts QEMU itself and talks to its stub over a pipe: no port to race for, and
# QEMU ends with gdb. The terminal belongs to gdb, so without X the screen stays hidden.
debug: deps all
	gdb -q $(BUILD)/kernel.elf \
	    -ex 'target remote | exec $(QEMU) $(QFLAGS) $(DEBUG_DISPLAY) -gdb stdio -S -kernel $(BUILD)/kernel.elf' \
	    -ex 'break kernel_main' -ex continue

test: deps configure
	cmake --build $(BUILD) -j
	cd $(BUILD) && ctest --output-on-failure -j$$(nproc)

bench: deps configure
	cmake --build $(BUILD) -j
	$(PYTHON) tools/bench.py $(BUILD)
	$(BUILD)/cleanup_sweep
	BUILD_DIR=$(CURDIR)/$(BUILD) $(PYTHON) tools/figures.py

soak: deps configure
	cmake --build $(BUILD) -j
	cd tools && BUILD_DIR=$(CURDIR)/$(BUILD) $(PYTHON) -m pytest -q -s -p no:cacheprovider soak.py

screenshot: deps configure
	cmake --build $(BUILD) --target kernel.elf -j
	$(PYTHON) tools/screenshot.py boot $(BUILD)/kernel.elf docs/boot-screen.png
	$(PYTHON) tools/screenshot.py game $(BUILD)/kernel.elf docs/game.png

format:
	clang-format -i $$(git ls-files '*.h' '*.cc')

clean:
	rm -rf $(BUILD) compile_commands.json
