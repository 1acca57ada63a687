# GoogleTest from its sources one by one, which compile side by side (its gtest-all.cc
# is one long compile), and moderately optimised: it only runs the tests.
set(GTEST_DIR /usr/src/googletest/googletest)
file(GLOB GTEST_SOURCES ${GTEST_DIR}/src/gtest*.cc)
list(REMOVE_ITEM GTEST_SOURCES ${GTEST_DIR}/src/gtest-all.cc)
add_library(gtest_main STATIC EXCLUDE_FROM_ALL ${GTEST_SOURCES})
target_include_directories(gtest_main PRIVATE ${GTEST_DIR})
target_include_directories(gtest_main SYSTEM PUBLIC ${GTEST_DIR}/include)
target_compile_definitions(gtest_main PUBLIC GTEST_HAS_PTHREAD=0)
target_compile_options(gtest_main PRIVATE -O1)
file(GLOB SIM_SOURCES CONFIGURE_DEPENDS tests/sim/*.cc)
file(GLOB UNIT_SOURCES CONFIGURE_DEPENDS tests/unit/*.cc)
include(GoogleTest)
# The kernel's shared sources and the simulated devices with every unit test, as one
# program; further arguments are compiler and linker flags for both. The tests compile
# as objects of their own, which need GoogleTest's headers only: make starts a target's
# compiles once the targets it links are built, and so they need not wait for it.
function(host_tests name)
    add_library(${name}_kernel STATIC ${SHARED_SOURCES} ${SIM_SOURCES})
    target_compile_options(${name}_kernel PRIVATE ${WARNINGS} -g ${ARGN})
    add_library(${name}_objects OBJECT ${UNIT_SOURCES})
    target_include_directories(${name}_objects SYSTEM PRIVATE ${GTEST_DIR}/include)
    target_compile_definitions(${name}_objects PRIVATE GTEST_HAS_PTHREAD=0)
    target_compile_options(${name}_objects PRIVATE ${WARNINGS} -g ${ARGN})
    target_precompile_headers(${name}_objects PRIVATE <gtest/gtest.h>)
    add_executable(${name} $<TARGET_OBJECTS:${name}_objects>)
    target_link_options(${name} PRIVATE ${ARGN})
    target_link_libraries(${name} PRIVATE -Wl,--whole-archive ${name}_kernel
        -Wl,--no-whole-archive gtest_main)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
host_tests(unit_tests -O1)
# A unit test takes milliseconds: one that runs on (a loop the simulation never ends) is
# ended long before CTest's default of 25 minutes.
gtest_discover_tests(unit_tests TEST_PREFIX unit/ DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT 30)
# How long a new board's clean-up takes at every second of a day (make bench).
add_executable(cleanup_sweep tests/figures/cleanup_sweep.cc)
target_compile_options(cleanup_sweep PRIVATE ${WARNINGS} -O2 -g)
target_link_libraries(cleanup_sweep PRIVATE -Wl,--whole-archive unit_tests_kernel
    -Wl,--no-whole-archive)
set_target_properties(cleanup_sweep PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# The same tests under the address and undefined-behaviour sanitizers; the first report
# ends the program, so it fails the test, which the output names just above the report.
# Unoptimised, which keeps every access as written and compiles four times faster than
# -O1; one process for all, since each start of a sanitized program costs 0.2 s.
host_tests(sanitized_tests -O0 -fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
add_test(NAME sanitized/unit_tests COMMAND sanitized_tests)
set_tests_properties(sanitized/unit_tests PROPERTIES TIMEOUT 120 ENVIRONMENT
    "ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")

# The fuzz targets of tests/fuzz, a build of their own by clang with libFuzzer; make test
# runs each over its corpus once, without searching. make coverage builds the unit tests
# and the targets again with clang's coverage, into coverage-build.
include(ExternalProject)
string(REPLACE ";" "|" CLANG_KERNEL_SOURCES "${SHARED_SOURCES};${SIM_SOURCES}")
string(REPLACE ";" "|" CLANG_UNIT_SOURCES "${UNIT_SOURCES}")
foreach(clang_build fuzzers coverage-build)
    set(options)
    set(exclude OFF)
    if(clang_build STREQUAL "coverage-build")
        set(options -DCOVERAGE=ON -DGTEST_DIR=${GTEST_DIR} -DUNIT_SOURCES=${CLANG_UNIT_SOURCES})
        set(exclude ON)
    endif()
    ExternalProject_Add(${clang_build} SOURCE_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz
        BINARY_DIR ${CMAKE_BINARY_DIR}/${clang_build} LIST_SEPARATOR |
        CMAKE_ARGS -DCMAKE_CXX_COMPILER=clang++ -DKERNEL_ROOT=${CMAKE_SOURCE_DIR}
            -DKERNEL_SOURCES=${CLANG_KERNEL_SOURCES} ${options}
        INSTALL_COMMAND "" BUILD_ALWAYS ON LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON
        EXCLUDE_FROM_ALL ${exclude})
endforeach()
file(GLOB FUZZ_TARGETS CONFIGURE_DEPENDS tests/fuzz/*_fuzz.cc)
foreach(src ${FUZZ_TARGETS})
    get_filename_component(name ${src} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" corpus ${name})
    add_test(NAME fuzz/${corpus} COMMAND ${CMAKE_BINARY_DIR}/fuzzers/${name} -runs=0
        ${CMAKE_SOURCE_DIR}/tests/fuzz/${corpus})
    set_tests_properties(fuzz/${corpus} PROPERTIES ENVIRONMENT
        "ASAN_OPTIONS=halt_on_error=1:detect_leaks=1;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endforeach()

