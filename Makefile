# Front end: everything is built by CMake in build/; these targets are what users type.
# Each target first checks for the tools it needs (tools/make/install-deps.sh, by group).
# `make help` lists every target with the text after its "##".
BUILD   := build
QFLAGS  := -m 32
PYTHON  := /usr/bin/python3
JOBS    := $(shell nproc 2>/dev/null || echo 2)
DEPS    := tools/make/install-deps.sh
# Python would take a C locale for UTF-8 (PEP 538): the terminal display reads the locale.
QEMU    := PYTHONCOERCECLOCALE=0 $(PYTHON) -m tools.run.run_qemu
# gdb stub port of the two-terminal debugger: one per user, so users of one machine do
# not collide.
GDBPORT ?= $(shell expr `id -u` % 5000 + 26000)
# The image the debugging targets boot (IMAGE=demo: the demo), unoptimised, and the
# commands gdb loads: `screen`, and those on the kernel's threads, guard and bells.
IMAGE   ?= kernel
DEBUG_ELF = $(BUILD)/debug/$(IMAGE).elf
GDBSCRIPTS := -x tools/run/gdb_screen.py -x tools/run/gdb_kernel.py
# make serve's port on 127.0.0.1.
PORT    ?= 8086
# gdb alone in the terminal's foreground: a job-control shell gives gdb a process group of
# its own, so the SIGINT of Ctrl+C reaches gdb (which stops the machine) and not make,
# which would end with "Interrupt" once gdb quits. Without a terminal there is no Ctrl+C.
FOREGROUND = [ ! -t 0 ] || set -m;
# Under make -jN the build shares make's job slots; otherwise it takes one per core.
CMAKE_BUILD = cmake --build $(BUILD) $(if $(findstring jobserver,$(MAKEFLAGS)),,--parallel $(JOBS))

# Goals run one after the other (`make -j8 clean all` must not fill and remove the build
# at once); the builds inside CMake still run in parallel.
.NOTPARALLEL:
MAKEFLAGS += --no-print-directory

.PHONY: all configure help test-list run run-nox run-demo run-demo-nox iso run-iso run-iso-nox \
	debug-images debug qemu-gdb qemu-nox-gdb gdb test-deps test bench soak record record-demo \
	replay replay-gdb screenshot \
	format clean
.PHONY: web serve run-bochs fuzz coverage

all: configure ## build build/kernel.elf and build/demo.elf
	+@$(CMAKE_BUILD) --target product_images

# A source added or removed changes a glob, and the build would configure again and say
# so; that check runs here first, showing what it says only when it fails.
configure:
	@$(DEPS) build
	@[ $(BUILD)/Makefile -nt CMakeLists.txt ] || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@out=$$(cmake --build $(BUILD) --target cmake_check_build_system 2>&1) || \
	    { printf '%s\n' "$$out" >&2; exit 1; }
	@ln -sf $(BUILD)/compile_commands.json compile_commands.json

help: ## list the targets
	@echo "make TARGET, where TARGET is one of:"
	@awk -F':.*## ' '/^[a-z][a-z0-9-]*:.*## / {printf "  %-14s %s\n", $$1, $$2}' $(MAKEFILE_LIST)
	@echo "In QEMU's terminal mode Ctrl-A x quits, Ctrl-A r reboots, Ctrl-A h helps."
	@echo "qemu-gdb and gdb meet on port $(GDBPORT), yours alone (GDBPORT=n changes it)."

run: all ## boot the product image in QEMU: a window, else this terminal
	@$(DEPS) qemu
	@$(QEMU) -kernel $(BUILD)/kernel.elf

run-nox: all ## boot the product image in this terminal (Ctrl-A x quits)
	@$(DEPS) qemu
	@$(QEMU) --nox -kernel $(BUILD)/kernel.elf

run-demo: all ## boot the demo (counters and a banner): window, else terminal
	@$(DEPS) qemu
	@$(QEMU) -kernel $(BUILD)/demo.elf

run-demo-nox: all ## boot the demo in this terminal
	@$(DEPS) qemu
	@$(QEMU) --nox -kernel $(BUILD)/demo.elf

iso: configure ## build the bootable GRUB medium build/kernel.iso (legacy BIOS)
	@$(DEPS) iso
	+@$(CMAKE_BUILD) --target kernel_iso

run-iso: iso ## boot build/kernel.iso through GRUB: window, else terminal
	@$(DEPS) qemu
	@$(QEMU) -cdrom $(BUILD)/kernel.iso

run-iso-nox: iso ## boot build/kernel.iso through GRUB in this terminal
	@$(DEPS) qemu
	@$(QEMU) --nox -cdrom $(BUILD)/kernel.iso

debug-images: configure ## build the unoptimised images for gdb, build/debug/*.elf
	+@$(CMAKE_BUILD) --target debug_images

# gdb starts QEMU itself and talks to its stub over a pipe: no port to race for, and
# QEMU ends when gdb quits. The terminal belongs to gdb; `screen` prints the text screen,
# `help kernel` the commands on the kernel's threads. IMAGE=demo debugs the demo.
debug: debug-images ## boot the kernel under gdb here, stopped at kernel_main
	@$(DEPS) qemu debug
	@$(FOREGROUND) gdb -q $(GDBSCRIPTS) -x tools/run/kill_on_quit.gdb $(DEBUG_ELF) \
	    -ex 'target remote | exec qemu-system-i386 $(QFLAGS) '"$$($(QEMU) --display)"' -monitor none -serial none -gdb stdio -S -kernel $(DEBUG_ELF)' \
	    -ex 'break kernel_main' -ex continue

qemu-gdb: debug-images ## start QEMU halted for gdb: a window, else this terminal
	@$(DEPS) qemu
	@$(QEMU) --gdb $(GDBPORT) -kernel $(DEBUG_ELF)

qemu-nox-gdb: debug-images ## start QEMU halted for gdb in this terminal
	@$(DEPS) qemu
	@$(QEMU) --nox --gdb $(GDBPORT) -kernel $(DEBUG_ELF)

gdb: debug-images ## attach gdb to make qemu-gdb's QEMU, stop at kernel_main
	@$(DEPS) debug
	@$(FOREGROUND) gdb -q $(GDBSCRIPTS) -x tools/run/detach_on_quit.gdb $(DEBUG_ELF) \
	    -ex 'target remote 127.0.0.1:$(GDBPORT)' -ex 'break kernel_main' -ex continue

# T=regex runs only the tests whose names match (ctest -R); the build is incremental.
# Its tools come before the build is configured: CMake asks pytest for the cases it
# registers one by one.
test-deps:
	@$(DEPS) build iso qemu debug record e2e test web browser bochs fuzz

# The tests start some hundred Python processes: their bytecode is kept in the build folder,
# so that each does not compile the tools anew, even where PYTHONDONTWRITEBYTECODE is set.
test: test-deps configure ## build everything, run every test (T=regex: only those named so)
	+@$(CMAKE_BUILD)
	@cd $(BUILD) && PYTHONPYCACHEPREFIX=$(abspath $(BUILD))/pycache PYTHONDONTWRITEBYTECODE= \
	    $(PYTHON) $(CURDIR)/tools/make/ctest_lines.py --output-on-failure \
	    -j$$(( $(JOBS) * $$(cat core_slots) )) \
	    $(if $(T),-R '$(T)')

# FUZZ_SECONDS=n: the seconds each target searches (all side by side).
FUZZ_SECONDS ?= 60
fuzz: configure ## search inputs of every fuzz target (FUZZ_SECONDS each); findings in build/fuzz/
	@$(DEPS) fuzz
	+@$(CMAKE_BUILD) --target fuzzers
	@$(PYTHON) tools/make/fuzz.py $(BUILD) $(FUZZ_SECONDS)

coverage: configure ## unit tests and fuzz corpora with clang's coverage: build/coverage/index.html
	@$(DEPS) build fuzz coverage
	+@$(CMAKE_BUILD) --target coverage-build
	@$(PYTHON) tools/make/coverage.py $(BUILD)

test-list: test-deps configure ## list the tests' names, for make test T=name
	@cd $(BUILD) && ctest -N | sed -n 's/^ *Test *#[0-9]*: //p'

# REVERSE_SECONDS: the lengths of the records whose reverse steps are timed.
REVERSE_SECONDS ?= 10 60
bench: configure ## run the benchmark images and host figures and print them
	@$(DEPS) qemu debug record web browser
	+@$(CMAKE_BUILD) --target images kernel.elf demo.elf halt.elf cleanup_sweep web debug_images
	@$(PYTHON) -m tools.figures.bench $(BUILD)
	@printf '\nNew boards cleaned up at every second of a day (host, about 20 s) ...\n'
	@$(BUILD)/cleanup_sweep
	@BUILD_DIR=$(CURDIR)/$(BUILD) $(PYTHON) -m tools.figures.figures
	@printf '\nThe page in headless Chromium, beside QEMU ...\n'
	@BUILD_DIR=$(CURDIR)/$(BUILD) $(PYTHON) -m tools.figures.web_bench
	@printf '\n'
	@$(PYTHON) -m tools.figures.reverse_bench $(BUILD) $(REVERSE_SECONDS)

# SOAK_SECONDS=n (machine time, 3600 by default), SOAK_SEED=n (printed), SOAK_REALTIME=1
# (the host's pace), SOAK_RECORD=1 (recorded, at the host's pace; a failing part keeps it).
soak: configure ## an hour of machine time each of random keys on the demo and of play, fast
	@$(DEPS) qemu e2e record
	+@$(CMAKE_BUILD) --target product_images
	@BUILD_DIR=$(CURDIR)/$(BUILD) $(PYTHON) -m pytest -q -s -p no:cacheprovider tools/figures/soak.py

# A record made for gdb: the unoptimised image, recorded from a snapshot of its start.
record: debug-images ## boot the game in this terminal, recorded for make replay-gdb
	@$(DEPS) qemu record
	@$(PYTHON) -m tools.run.record $(BUILD)/debug/kernel.elf

record-demo: debug-images ## boot the demo in this terminal, recorded
	@$(DEPS) qemu record
	@$(PYTHON) -m tools.run.record $(BUILD)/debug/demo.elf

replay: ## play a record (REPLAY=folder) back to its end, compare the screen
	@$(DEPS) qemu
	@$(PYTHON) -m tools.run.replay "$(REPLAY)"

replay-gdb: ## the replay of REPLAY=folder under gdb, halted at its first instruction
	@$(DEPS) qemu debug
	@$(FOREGROUND) gdb -q $(GDBSCRIPTS) -x tools/run/kill_on_quit.gdb \
	    "$$($(PYTHON) -m tools.run.replay --kernel "$(REPLAY)")" \
	    -ex "target remote | $$($(PYTHON) -m tools.run.replay --gdb-command "$(REPLAY)")"

screenshot: configure ## save the boot screen, a game, the page and play (docs/*.png, *.gif)
	@$(DEPS) qemu debug web browser pictures
	+@$(CMAKE_BUILD) --target kernel.elf web
	@$(PYTHON) -m tools.figures.screenshot boot $(BUILD)/kernel.elf docs/boot-screen.png
	@$(PYTHON) -m tools.figures.screenshot game $(BUILD)/kernel.elf docs/game.png
	@$(PYTHON) -m tools.figures.screenshot play $(BUILD)/kernel.elf docs/play.gif
	@BUILD_DIR=$(CURDIR)/$(BUILD) $(PYTHON) -m tools.figures.web_screenshot docs/web-page.png
	@BUILD_DIR=$(CURDIR)/$(BUILD) $(PYTHON) -m tools.figures.web_phone \
	    docs/web-phone-portrait.png docs/web-phone-landscape.png

# ---- beyond QEMU: the page on v86, and Bochs ----
web: configure ## build the page in build/web: the kernel in v86, in a browser
	@$(DEPS) web
	+@$(CMAKE_BUILD) --target web

serve: web ## serve build/web on http://127.0.0.1:8086/ (PORT=n: port n)
	@$(PYTHON) tools/web/serve.py $(BUILD)/web $(PORT)

# Bochs's display: its own window where an X display answers, the terminal otherwise.
run-bochs: iso ## boot build/kernel.iso in Bochs: a window, else a terminal of its own
	@$(DEPS) bochs
	@$(PYTHON) -m tools.run.run_bochs $(BUILD)/kernel.iso

# flake8, which checks the Python in make test, formats nothing: the Python keeps its form.
format: ## clang-format every C++ source
	@$(DEPS) format
	@$(PYTHON) tools/checks/check_format.py --fix

clean: ## remove the build
	rm -rf $(BUILD) compile_commands.json
