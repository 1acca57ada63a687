# Test images run in QEMU; end-to-end tests drive the product images like a user.
# The images that wait on the machine's clock ("// machine: fast") run with its time at
# the emulator's speed; the others boot faster in real time.
# make test runs ctest with this many slots a core (the file core_slots says it), so that a
# test that mostly waits takes less than a core: a test's PROCESSORS count slots.
set(CORE_SLOTS 4)
file(WRITE ${CMAKE_BINARY_DIR}/core_slots ${CORE_SLOTS})
foreach(image ${IMAGE_NAMES})
    if(image MATCHES "^test-")
        string(REGEX REPLACE "^test-(.*)\\.elf$" "\\1" tname ${image})
        source_setting(${CMAKE_SOURCE_DIR}/tests/images/${tname}.cc machine machine)
        set(speed)
        if(machine STREQUAL "fast")
            set(speed --fast)
        endif()
        add_test(NAME image/${tname} COMMAND ${PYTHON} -m tools.run.run_image ${speed}
            ${CMAKE_BINARY_DIR}/${image} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
        set_tests_properties(image/${tname} PROPERTIES PROCESSORS 2)
        list(APPEND IMAGE_TESTS image/${tname})
    endif()
endforeach()
# One test a function of tests/e2e/test_<file>.py, e2e/<file>/<function>, its parameters
# together: each starts machines of its own, so ctest runs them side by side. In the files
# whose cases run on several emulators, one test an emulator, e2e/<file>/<emulator>, with
# every case on it as pytest collects them (without pytest, one a function): the cases
# share the emulator's machine, booted once, and the functions without one stay apart.
# The page's own cases likewise share a page a set-up (a phone standing, ...).
set(E2E_BY_EMULATOR boot_screen demo game_emulators web_page)
set(E2E_CASES)
foreach(group ${E2E_BY_EMULATOR})
    execute_process(COMMAND ${PYTHON} -m pytest -q -p no:cacheprovider --collect-only
        tests/e2e/test_${group}.py WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE collected ERROR_QUIET RESULT_VARIABLE status)
    if(status EQUAL 0)
        string(REGEX MATCHALL "tests/e2e/test_[a-z0-9_]+\\.py::test_[A-Za-z0-9_]+\\[[^]\n]+\\]"
            cases "${collected}")
        list(APPEND E2E_CASES ${cases})
    endif()
endforeach()
# The debugger's tests on replays of records, which take longest.
set(E2E_REPLAYS e2e/debugging/reverse_continue_and_reverse_stepi_in_a_replay
    e2e/debugging/reverse_continue_to_a_stop_behind_the_nearest_spare_replays
    e2e/debugging/the_walkthrough_runs_as_written)
function(e2e_test name selection group)
    add_test(NAME ${name} COMMAND ${PYTHON} -m pytest -q -p no:cacheprovider ${selection}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    # The share of a core a test keeps busy over its run, in slots (CORE_SLOTS a core), as
    # measured one test at a time over all its processes (user and system time against
    # the time it took): a browser with v86 in it, v86 under Node, the fault display's
    # machines and QEMU and Bochs tests a third to a whole core, half on the whole (ctest
    # starts a test that needs more slots only where that many are free: one of them
    # waited for the others to end); the terminal, gdb and keyboard tests, which type at a
    # person's pace, a tenth; the debugger's replays, at the recorded pace, less.
    set(processors 2)
    if(group MATCHES "^(terminal|terminal_screen|make_debug|keyboard)$"
            OR name IN_LIST E2E_REPLAYS)
        set(processors 1)
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "BUILD_DIR=${CMAKE_BINARY_DIR}"
        PROCESSORS ${processors})
    set(E2E_TEST_NAMES ${E2E_TEST_NAMES} ${name} PARENT_SCOPE)
endfunction()
file(GLOB E2E_TESTS CONFIGURE_DEPENDS tests/e2e/test_*.py)
foreach(t ${E2E_TESTS})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${t})
    get_filename_component(stem ${t} NAME_WE)
    string(REGEX REPLACE "^test_" "" group ${stem})
    file(STRINGS ${t} functions REGEX "^def test_[A-Za-z0-9_]+\\(")
    foreach(f ${functions})
        string(REGEX REPLACE "^def (test_[A-Za-z0-9_]+)\\(.*$" "\\1" function "${f}")
        string(REGEX REPLACE "^test_" "" tname ${function})
        set(cases ${E2E_CASES})
        list(FILTER cases INCLUDE REGEX "^tests/e2e/${stem}\\.py::${function}\\[")
        if(cases)
            foreach(case ${cases})
                string(REGEX REPLACE "^.*\\[(.*)\\]$" "\\1" param "${case}")
                list(APPEND params ${param})
                list(APPEND on_${param} ${CMAKE_SOURCE_DIR}/${case})
            endforeach()
        else()
            e2e_test(e2e/${group}/${tname} ${t}::${function} ${group})
        endif()
    endforeach()
    foreach(param ${params})
        if(DEFINED on_${param})
            e2e_test(e2e/${group}/${param} "${on_${param}}" ${group})
            unset(on_${param})
        endif()
    endforeach()
    unset(params)
endforeach()
# ctest starts first the tests that took longest in its earlier runs
# (Testing/Temporary/CTestCostData.txt), and in a fresh build's first run make test's slots
# start nearly all tests at once, so that their order hardly matters, but for the replays
# of the debugger: they record a game and replay it under gdb at the recorded pace, longer
# than any other test, so they start first and the others run beside them.
set_tests_properties(${E2E_REPLAYS} PROPERTIES COST 1000)
# At a time-out CTest 3.27 and later send SIGTERM and wait before SIGKILL: time for the
# test to end what it started. Older ones SIGKILL the test's process and all below it at
# once, and tools/machines/warden.py, which has left that tree, removes the test's folders.
set_tests_properties(${IMAGE_TESTS} ${E2E_TEST_NAMES} PROPERTIES TIMEOUT_SIGNAL_NAME SIGTERM
    TIMEOUT_SIGNAL_GRACE_PERIOD 30)

# The folders include only downwards, but for the upward uses tools/checks/layers.txt lists.
add_test(NAME check/layers COMMAND ${PYTHON} ${CMAKE_SOURCE_DIR}/tools/checks/check_layers.py)
# The guard rule as clang's thread-safety analysis over every kernel source, and the
# wrong sources in tests/guard_rule, which it must reject.
add_test(NAME check/guard_rule COMMAND ${PYTHON} ${CMAKE_SOURCE_DIR}/tools/checks/check_guard_rule.py)
# Every C++ source as clang-format leaves it, and the Python of tools/ and tests/ as flake8
# wants it by .flake8 (at the root, where flake8 looks for it).
add_test(NAME check/format COMMAND ${PYTHON} ${CMAKE_SOURCE_DIR}/tools/checks/check_format.py)
add_test(NAME check/python COMMAND ${PYTHON} -m flake8 tools tests
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
# The optimised product images: no access of another global moved across the guard's flag.
add_test(NAME check/guard_barrier COMMAND ${PYTHON} ${CMAKE_SOURCE_DIR}/tools/checks/check_guard_barrier.py
    $<TARGET_FILE:kernel.elf> $<TARGET_FILE:demo.elf>)
