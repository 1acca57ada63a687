/* First code of the image: Multiboot header, descriptor tables, zeroed .bss, interrupt
   controller set-up, static construction, the 256 interrupt entry stubs and the context routines. */

#include "machine/interrupt_numbers.h"

/* The call-frame information below goes where the compiler puts the kernel's: into the
   debugger's .debug_frame, not the run-time unwinder's .eh_frame, which the image drops. */
    .cfi_sections .debug_frame

#define MULTIBOOT_MAGIC 0x1BADB002
#define MULTIBOOT_FLAGS 0x00000003

    .section .boot_entry, "ax"
    .globl startup
startup:
    /* The loader enters at the first byte; jump over the header with a near jump
       (E9 rel32) and three NOPs, so that the header stands 8 bytes in. */
    .byte 0xe9
    .long real_start - 1f
1:  nop
    nop
    nop
multiboot_header:
    .long MULTIBOOT_MAGIC
    .long MULTIBOOT_FLAGS
    .long -(MULTIBOOT_MAGIC + MULTIBOOT_FLAGS)

    .text
    /* The debugger's unwinder finds no return address here: a backtrace from kernel_main
       ends at the start of the system, cleanly. */
real_start:
    .cfi_startproc
    .cfi_undefined eip
    cld
    lgdt gdt_register
    mov $0x10, %ax
    mov %ax, %ds
    mov %ax, %es
    mov %ax, %fs
    mov %ax, %gs
    mov %ax, %ss
    ljmp $0x08, $1f

    /* A loader may copy only the file-backed part of the image and leave in .bss what a
       previous run wrote there; zero it before the stack or the tables below use it. */
1:  mov $__bss_start, %edi
    mov $__bss_end, %ecx
    sub %edi, %ecx
    shr $2, %ecx
    xor %eax, %eax
    rep stosl
    mov $boot_stack + 4096, %esp

    /* Fill every gate of the interrupt table before loading it: low and high halves
       of the stub address around selector 0x08 and type 0x8E (32-bit interrupt gate). */
    xor %ecx, %ecx
2:  mov stub_table(,%ecx,4), %eax
    mov %eax, %edx
    and $0x0000ffff, %eax
    or $0x00080000, %eax
    and $0xffff0000, %edx
    or $0x00008e00, %edx
    mov %eax, idt(,%ecx,8)
    mov %edx, idt+4(,%ecx,8)
    inc %ecx
    cmp $256, %ecx
    jne 2b
    lidt idt_register

    /* Two cascaded 8259A: vectors 32..47, slave on master input 2, 8086 mode, the
       master with automatic end of interrupt, everything masked but the cascade. Each
       write is followed by a short delay for the controller. */
#define PIC_START_WRITE(port, value) mov $(value), %al; outb %al, $(port); call io_delay;
    PIC_START_WRITES(PIC_START_WRITE)

    /* Static construction, from the last entry of the list to the first. */
    mov $__init_end, %ebx
3:  cmp $__init_start, %ebx
    je 4f
    sub $4, %ebx
    call *(%ebx)
    jmp 3b

    /* The compiler takes esp to be 16-aligned at every call: pad the one argument. */
4:  sub $12, %esp
    push $1
    call kernel_entry
    add $16, %esp

    /* kernel_main never returns; should it, the (empty) destructor list runs once. */
    cmpb $0, destructors_done
    jne 6f
    movb $1, destructors_done
    mov $__fini_start, %ebx
5:  cmp $__fini_end, %ebx
    je 6f
    call *(%ebx)
    add $4, %ebx
    jmp 5b
6:  hlt
    jmp 6b
    .cfi_endproc

/* A short delay between controller writes: a call that jumps to its own return. */
io_delay:
    jmp 1f
1:  ret

/* Call-frame information of the interrupt path, for the debugger's unwinder. The
   processor pushed EFLAGS, CS and EIP of the interrupted code onto its stack (no change
   of privilege, so no stack switch), and the interrupted ESP is the address above them:
   the frame's CFA. A signal frame: the saved EIP is the interrupted instruction itself,
   not a return address that follows a call, so it is looked up as it stands. */
.macro interrupt_frame_cfi cfa
    .cfi_signal_frame
    .cfi_def_cfa esp, \cfa
    .cfi_offset eip, -12
    .cfi_offset eflags, -4
.endm

/* Entry stubs. Each saves EAX, puts its vector into AL and joins the common path.
   Vectors 8, 10-14 and 17 arrive with an error code on the stack; their stubs
   exchange it for EAX, so that every frame has the same shape and the error code
   never reaches the interrupt return. */
.macro stub vector
stub_\vector:
    .cfi_startproc
    .if (\vector == 8) || ((\vector >= 10) && (\vector <= 14)) || (\vector == 17)
    interrupt_frame_cfi 16
    xchg %eax, (%esp)
    .else
    interrupt_frame_cfi 12
    push %eax
    .cfi_adjust_cfa_offset 4
    .endif
    .cfi_offset eax, -16
    movb $\vector, %al
    jmp common_entry
    .cfi_endproc
.endm

.macro stub_address vector
    .long stub_\vector
.endm

    .altmacro
    .set vector, 0
    .rept 256
    stub %vector
    .set vector, vector + 1
    .endr

common_entry:
    .cfi_startproc
    interrupt_frame_cfi 16
    .cfi_offset eax, -16
    cld
    push %ecx
    .cfi_adjust_cfa_offset 4
    .cfi_offset ecx, -20
    push %edx
    .cfi_adjust_cfa_offset 4
    .cfi_offset edx, -24
    movzbl %al, %eax
    push %eax
    .cfi_adjust_cfa_offset 4
    call interrupt_dispatch
    add $4, %esp
    .cfi_adjust_cfa_offset -4
    pop %edx
    .cfi_adjust_cfa_offset -4
    .cfi_restore edx
    pop %ecx
    .cfi_adjust_cfa_offset -4
    .cfi_restore ecx
    pop %eax
    .cfi_adjust_cfa_offset -4
    .cfi_restore eax
    iret
    .cfi_endproc

/* context_start(Saved_Registers* regs): continue on the saved stack. */
    .globl context_start
context_start:
    .cfi_startproc
    mov 4(%esp), %eax
    mov 16(%eax), %esp
    ret
    .cfi_endproc

/* For the unwinder, while next's registers are loaded but the stack is still the
   current one: the current coroutine's register reg stands at EAX + offset, in its
   Saved_Registers (DW_CFA_expression: reg, a block of 2 bytes, DW_OP_breg0 offset). */
.macro saved_in_current reg, offset
    .cfi_escape 0x10, \reg, 2, 0x70, \offset
.endm

/* context_switch(Saved_Registers* current, Saved_Registers* next): save the registers
   a called function must preserve, load those of next and return on its stack. */
    .globl context_switch
context_switch:
    .cfi_startproc
    mov 4(%esp), %eax
    mov 8(%esp), %edx
    mov %ebx, 0(%eax)
    mov %esi, 4(%eax)
    mov %edi, 8(%eax)
    mov %ebp, 12(%eax)
    mov %esp, 16(%eax)
    mov 0(%edx), %ebx
    saved_in_current 3, 0
    mov 4(%edx), %esi
    saved_in_current 6, 4
    mov 8(%edx), %edi
    saved_in_current 7, 8
    mov 12(%edx), %ebp
    saved_in_current 5, 12
    /* From here on the stack and every register are next's, and so is the frame. */
    mov 16(%edx), %esp
    .cfi_restore ebx
    .cfi_restore esi
    .cfi_restore edi
    .cfi_restore ebp
    ret
    .cfi_endproc

/* The first frame of every coroutine, where context_prepare lays it out: the first ret
   of context_start or context_switch comes here with the entry, then the object, on the
   stack. It calls entry(object), which never returns. The unwinder finds no return
   address here: a thread's backtrace ends at its start, cleanly. */
    .globl context_entry
context_entry:
    .cfi_startproc
    .cfi_undefined eip
    pop %eax
    .cfi_adjust_cfa_offset -4
    call *%eax
    .cfi_endproc

    .section .rodata
    .balign 4
stub_table:
    .set vector, 0
    .rept 256
    stub_address %vector
    .set vector, vector + 1
    .endr
    .noaltmacro

    .balign 8
gdt:
    .quad 0x0000000000000000    /* null descriptor */
    .quad 0x00cf9a000000ffff    /* 0x08: 4 GiB code, execute/read, ring 0 */
    .quad 0x00cf92000000ffff    /* 0x10: 4 GiB data, read/write, ring 0 */
    .quad 0x000092090000ffff    /* 0x18: 64 KiB 16-bit data at 0x90000 */
    .quad 0x00009a090000ffff    /* 0x20: 64 KiB 16-bit code at 0x90000 */
gdt_register:
    .word 5 * 8 - 1
    .long gdt
    .balign 4
    .word 0
idt_register:
    .word 256 * 8 - 1
    .long idt

    .bss
    .balign 16
    .globl boot_stack
boot_stack:
    .skip 4096
    .balign 8
idt:
    .skip 256 * 8
destructors_done:
    .skip 1
