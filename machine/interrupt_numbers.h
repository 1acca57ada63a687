#pragma once
// How the PC's interrupts are numbered here: the two cascaded 8259A controllers, the lines
// of the devices and the vectors the start-up code gives them. Plain macros, so that the
// start-up code in assembly includes this header as well as the C++ drivers.

// Ports of the controllers: command and mask (data) register of each.
#define PIC_MASTER_COMMAND 0x20
#define PIC_MASTER_DATA 0x21
#define PIC_SLAVE_COMMAND 0xa0
#define PIC_SLAVE_DATA 0xa1

// Vectors 0..31 are the processor's exceptions; the master's lines 0..7 raise the vectors
// from 32 up and the slave's lines 8..15 those from 40 up, so line n raises 32 + n.
#define EXCEPTION_VECTORS 32
#define PIC_MASTER_FIRST_VECTOR EXCEPTION_VECTORS
#define PIC_SLAVE_FIRST_VECTOR (PIC_MASTER_FIRST_VECTOR + 8)
#define PIC_LINES 16
#define LINE_VECTOR(line) (PIC_MASTER_FIRST_VECTOR + (line))

// Lines: the slave hangs on master input 2; the clock is the slave's first line; the
// keyboard controller's mouse port raises line 12.
#define TIMER_LINE 0
#define KEYBOARD_LINE 1
#define CASCADE_LINE 2
#define CLOCK_LINE 8
#define MOUSE_LINE 12
// A controller that finds the request gone when the processor acknowledges it answers
// with its lowest-priority line: the spurious interrupt. Both lines stay unused.
#define MASTER_SPURIOUS_LINE 7
#define SLAVE_SPURIOUS_LINE 15
#define TIMER_VECTOR LINE_VECTOR(TIMER_LINE)
#define KEYBOARD_VECTOR LINE_VECTOR(KEYBOARD_LINE)
#define CLOCK_VECTOR LINE_VECTOR(CLOCK_LINE)
#define MOUSE_VECTOR LINE_VECTOR(MOUSE_LINE)

// Initialisation words, sent to each controller in the order ICW1..ICW4.
// ICW1: edge-triggered, cascaded, ICW4 follows. ICW2 is the first vector.
#define PIC_ICW1 0x11
// ICW3: to the master the input the slave hangs on (as a bit), to the slave its number.
#define PIC_MASTER_ICW3 (1 << CASCADE_LINE)
#define PIC_SLAVE_ICW3 CASCADE_LINE
// ICW4: 8086 mode; the master ends each interrupt itself when the processor acknowledges
// it (automatic end of interrupt), the slave waits for an end-of-interrupt command. A
// slave in automatic mode keeps its output to master input 2 high while a second line
// requests, and the master, edge-triggered, would never hear the slave again.
#define PIC_MASTER_ICW4 0x03
#define PIC_SLAVE_ICW4 0x01
// Masks at start-up: every line but the cascade disabled (a set bit disables a line).
#define PIC_MASTER_START_MASK (0xff & ~(1 << CASCADE_LINE))
#define PIC_SLAVE_START_MASK 0xff
// The start-up code's writes, in order: ICW1 to both, ICW2 to ICW4 to master and slave in
// turn, then the masks, slave first. write(port, value) is expanded once per write.
// clang-format off
#define PIC_START_WRITES(write)                         \
    write(PIC_MASTER_COMMAND, PIC_ICW1)                 \
    write(PIC_SLAVE_COMMAND, PIC_ICW1)                  \
    write(PIC_MASTER_DATA, PIC_MASTER_FIRST_VECTOR)     \
    write(PIC_SLAVE_DATA, PIC_SLAVE_FIRST_VECTOR)       \
    write(PIC_MASTER_DATA, PIC_MASTER_ICW3)             \
    write(PIC_SLAVE_DATA, PIC_SLAVE_ICW3)               \
    write(PIC_MASTER_DATA, PIC_MASTER_ICW4)             \
    write(PIC_SLAVE_DATA, PIC_SLAVE_ICW4)               \
    write(PIC_SLAVE_DATA, PIC_SLAVE_START_MASK)         \
    write(PIC_MASTER_DATA, PIC_MASTER_START_MASK)
// clang-format on
// OCW2: non-specific end of interrupt.
#define PIC_EOI 0x20
