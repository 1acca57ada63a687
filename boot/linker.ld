/* One loadable segment, linked and loaded at 1 MiB, that holds code, data and bss.
   Without PHDRS, ld would map the ELF headers at 0xff000, below the image; SeaBIOS
   then hangs on a warm reboot, so the headers stay outside every segment. */
ENTRY(startup)

PHDRS
{
    image PT_LOAD;
}

SECTIONS
{
    . = 0x100000;

    .text : {
        KEEP(*(.boot_entry))
        *(.text .text.*)
    } :image

    .rodata : {
        *(.rodata .rodata.*)
    } :image

    .data : {
        /* Static construction: startup walks this list from its last entry to its first. */
        PROVIDE(__init_start = .);
        KEEP(*(.init_array .init_array.* .ctors .ctors.*))
        PROVIDE(__init_end = .);
        PROVIDE(__fini_start = .);
        KEEP(*(.fini_array .fini_array.* .dtors .dtors.*))
        PROVIDE(__fini_end = .);
        *(.data .data.*)
    } :image

    /* The loader need not clear this part (it is not in the file): startup zeroes it,
       a word at a time, between these bounds. */
    .bss : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    } :image

    /DISCARD/ : {
        *(.note*) *(.comment) *(.eh_frame*)
    }
}

/* The BIOS warm-boot flag in the BIOS data area. */
bios_warm_boot_flag = 0x472;
