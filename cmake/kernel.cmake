# How the images differ from the host build: freestanding, and optimised across the
# sources at link time, so that the one-instruction CPU and IO_Port calls and the queue
# operations fold into their callers while the host tests link the simulated ones.
set(KERNEL_FLAGS ${WARNINGS} -O2 -g -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie
    -fno-stack-protector -fno-threadsafe-statics -fno-asynchronous-unwind-tables -fno-builtin
    -mgeneral-regs-only -march=i386 -mtune=generic)
set(KERNEL_LTO -flto -flto-partition=none)
# The system start runs once and stays out of the link-time optimisation: kernel_main,
# start_system and the boot screen remain functions the debugger and the tests stop at,
# and the global objects remain the global symbols the symbol table names.
set(SYSTEM_START ${CMAKE_SOURCE_DIR}/boot/kernel_entry.cc ${CMAKE_SOURCE_DIR}/boot/globals.cc
    ${CMAKE_SOURCE_DIR}/boot/system_start.cc)
set(KERNEL_SOURCES ${SHARED_SOURCES} ${MACHINE_ONLY})
list(REMOVE_ITEM KERNEL_SOURCES ${SYSTEM_START})
add_library(kernel_objects OBJECT ${KERNEL_SOURCES} boot/startup.S)
target_compile_options(kernel_objects PRIVATE ${KERNEL_FLAGS} ${KERNEL_LTO})
# Most test images judge behaviour, not the code of the hot paths: they link the kernel as
# compiled once, where link-time optimisation would run over all of it for each image.
add_library(kernel_plain_objects OBJECT ${KERNEL_SOURCES} boot/startup.S)
target_compile_options(kernel_plain_objects PRIVATE ${KERNEL_FLAGS})
add_library(start_objects OBJECT ${SYSTEM_START})
add_library(product_start OBJECT ${PRODUCT_MAIN})
add_library(demo_start OBJECT ${DEMO_MAIN})
foreach(start start_objects product_start demo_start)
    target_compile_options(${start} PRIVATE ${KERNEL_FLAGS})
endforeach()
set(LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/boot/linker.ld)
# The images for the debugger: the same sources unoptimised and without link-time
# optimisation, so every function keeps its own code at its own lines and every argument,
# local and `this` stays in its stack slot for gdb to print (-Og still drops values after
# their last use). The 16 KiB thread stacks hold the larger frames with room to spare.
set(DEBUG_FLAGS ${KERNEL_FLAGS})
list(TRANSFORM DEBUG_FLAGS REPLACE "^-O2$" "-O0")
add_library(kernel_debug_objects OBJECT ${KERNEL_SOURCES} boot/startup.S)
add_library(start_debug_objects OBJECT ${SYSTEM_START})
foreach(debug kernel_debug_objects start_debug_objects)
    target_compile_options(${debug} PRIVATE ${DEBUG_FLAGS})
endforeach()

# The system start's objects come last: startup constructs from the last entry of the
# list to the first, so the system's globals are built before those of the image.
# PLAIN: without link-time optimisation. DEBUG: build/debug/<name>.elf, for the debugger.
function(kernel_image name)
    cmake_parse_arguments(PARSE_ARGV 1 IMAGE "PLAIN;DEBUG" "" "")
    set(objects kernel_objects)
    set(start start_objects)
    set(flags ${KERNEL_FLAGS})
    set(lto ${KERNEL_LTO})
    if(IMAGE_PLAIN)
        set(objects kernel_plain_objects)
        set(lto)
    endif()
    if(IMAGE_DEBUG)
        set(objects kernel_debug_objects)
        set(start start_debug_objects)
        set(flags ${DEBUG_FLAGS})
        set(lto)
    endif()
    add_executable(${name}.elf ${IMAGE_UNPARSED_ARGUMENTS} $<TARGET_OBJECTS:${objects}>
        $<TARGET_OBJECTS:${start}>)
    target_compile_options(${name}.elf PRIVATE ${flags} ${lto})
    target_link_options(${name}.elf PRIVATE ${flags} ${lto} -nostdlib -static
        -no-pie -T ${LINKER_SCRIPT} -Wl,--build-id=none -Wl,-z,noexecstack
        -Wl,--no-warn-rwx-segments)
    target_link_libraries(${name}.elf PRIVATE gcc)
    set_target_properties(${name}.elf PROPERTIES LINK_DEPENDS ${LINKER_SCRIPT}
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()

# The product image runs the game; the demo image readies the demo application instead.
kernel_image(kernel $<TARGET_OBJECTS:product_start>)
kernel_image(demo $<TARGET_OBJECTS:demo_start>)
# The terminal's table of the screen's characters and the keyboard's keys, beside the images.
set(TEXT_GLYPHS ${CMAKE_BINARY_DIR}/text_glyphs.json)
add_custom_command(OUTPUT ${TEXT_GLYPHS}
    COMMAND ${PYTHON} -m tools.make.text_glyphs ${TEXT_GLYPHS}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/make/text_glyphs.py ${CMAKE_SOURCE_DIR}/tools/make/make_font.py
    ${CMAKE_SOURCE_DIR}/tools/make/font.txt ${CMAKE_SOURCE_DIR}/game/stone_glyphs.cc
    ${CMAKE_SOURCE_DIR}/machine/kbd_tables.cc
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
add_custom_target(text_glyphs DEPENDS ${TEXT_GLYPHS})
add_dependencies(kernel.elf text_glyphs)
add_dependencies(demo.elf text_glyphs)
# make's default goal: both images in one build, under one progress count.
add_custom_target(product_images)
add_dependencies(product_images kernel.elf demo.elf)
add_custom_target(debug_images ALL)
set(DEBUG_IMAGES kernel ${PRODUCT_MAIN} demo ${DEMO_MAIN})
while(DEBUG_IMAGES)
    list(POP_FRONT DEBUG_IMAGES image main)
    kernel_image(${image}-debug DEBUG ${main})
    set_target_properties(${image}-debug.elf PROPERTIES OUTPUT_NAME ${image}.elf
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/debug)
    add_dependencies(debug_images ${image}-debug.elf)
endwhile()
# Baseline for the host-CPU figures of make bench.
kernel_image(halt tests/figures/halt.cc)

# Test images: the kernel with a test payload in place of the system start.
# A test image's settings stand in its own source, each on a line of its own beside the
# "// qemu:" line: "// build: optimised" (linked as the product is), "// machine: fast"
# (the machine's time at the emulator's speed). An edit of one configures again.
function(source_setting source key out)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(STRINGS ${source} lines REGEX "^// ${key}: ")
    list(TRANSFORM lines REPLACE "^// ${key}: " "")
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()
file(GLOB IMAGE_SUPPORT CONFIGURE_DEPENDS tests/images/support/*.cc)
file(GLOB TEST_IMAGES CONFIGURE_DEPENDS tests/images/*.cc)
file(GLOB BENCH_IMAGES CONFIGURE_DEPENDS tests/bench/*.cc)
set(IMAGE_NAMES)
foreach(src ${TEST_IMAGES} ${BENCH_IMAGES})
    get_filename_component(stem ${src} NAME_WE)
    get_filename_component(kind ${src} DIRECTORY)
    get_filename_component(kind ${kind} NAME)
    # The benchmarks measure the product's code, optimised as in the product images. So are
    # the test images that say "// build: optimised", those that judge interleavings: there
    # the CPU's and the ports' operations are inlined into their callers, and only inline
    # assembly that names the memory it touches keeps its order against the code around it.
    set(plain)
    if(kind STREQUAL "images")
        set(name test-${stem})
        source_setting(${src} build build)
        if(NOT build STREQUAL "optimised")
            set(plain PLAIN)
        endif()
    else()
        set(name bench-${stem})
    endif()
    kernel_image(${name} ${plain} ${src} ${IMAGE_SUPPORT})
    list(APPEND IMAGE_NAMES ${name}.elf)
endforeach()
add_custom_target(images ALL DEPENDS ${IMAGE_NAMES})

# GRUB medium booting the product image.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/kernel.iso
    COMMAND ${CMAKE_COMMAND} -E make_directory iso/boot/grub
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/kernel.elf iso/boot/kernel.elf
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/boot/grub.cfg iso/boot/grub/grub.cfg
    COMMAND grub-mkrescue -o ${CMAKE_BINARY_DIR}/kernel.iso iso 2>/dev/null
    DEPENDS kernel.elf ${CMAKE_SOURCE_DIR}/boot/grub.cfg
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
add_custom_target(kernel_iso ALL DEPENDS ${CMAKE_BINARY_DIR}/kernel.iso)

