# Project helpers shared by every component.

# phone_deliverable(TARGET): marks TARGET as a deliverable's host binary, so
# the import check looks at it.
function(phone_deliverable target)
  set_property(GLOBAL APPEND PROPERTY PHONE_DELIVERABLES ${target})
endfunction()

# Death tests run in a fresh process of the test program. Under an emulator
# (the cross build) a child cannot execute the target program again, so
# there they fork.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(PHONE_TEST_ENVIRONMENT "GTEST_DEATH_TEST_STYLE=fast")
else()
  set(PHONE_TEST_ENVIRONMENT "GTEST_DEATH_TEST_STYLE=threadsafe")
endif()

# phone_test(NAME SOURCES... [LIBS libs...] [THREADS] [PROGRAMS]): one
# GoogleTest executable, registered with CTest test by test. THREADS marks a
# test of threaded code: its cases carry the CTest label "threads", which the
# thread sanitizer's run selects, and the `thread_tests` target builds it.
# PROGRAMS marks a test that starts the project's programs as child
# processes: label "programs", which the cross build's run leaves out (its
# emulator cannot start a target program from a target program).
function(phone_test name)
  cmake_parse_arguments(T "THREADS;PROGRAMS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Discovery drops empty values, so a property is only named with a value.
  set(properties TIMEOUT 120 ENVIRONMENT "${PHONE_TEST_ENVIRONMENT}")
  # One label only, as discovery splits a list: both marks make
  # "programs_threads", which `ctest -L threads` and `-LE programs` (both
  # regular expressions) still find.
  set(labels "")
  if(T_PROGRAMS)
    list(APPEND labels programs)
  endif()
  if(T_THREADS)
    list(APPEND labels threads)
    phone_thread_test_target(${name})
  endif()
  string(JOIN "_" label ${labels})
  if(label)
    list(APPEND properties LABELS ${label})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# phone_thread_test_target(TARGET): TARGET is needed by a test labelled
# "threads" (a test executable, or a program such a test starts); the
# `thread_tests` target builds them all, so the thread sanitizer's build
# makes only what its run needs.
function(phone_thread_test_target target)
  if(NOT TARGET thread_tests)
    add_custom_target(thread_tests)
  endif()
  add_dependencies(thread_tests ${target})
endfunction()

# phone_benchmark(NAME SOURCES... [LIBS libs...]): one Google Benchmark
# executable; never registered as a test. The `benchmarks` target builds all.
function(phone_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES} ${B_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  if(NOT TARGET benchmarks)
    add_custom_target(benchmarks)
  endif()
  add_dependencies(benchmarks ${name})
endfunction()

# Writes the paths of every deliverable's binary to deliverables.txt in the
# build folder, one a line, for the import check.
function(phone_write_deliverable_list)
  get_property(targets GLOBAL PROPERTY PHONE_DELIVERABLES)
  set(content "")
  foreach(t ${targets})
    string(APPEND content "$<TARGET_FILE:${t}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/deliverables.txt CONTENT "${content}")
  if(TARGET host_safety_test AND targets)
    add_dependencies(host_safety_test ${targets})
  endif()
endfunction()

# phone_fuzz_target(NAME SOURCES... [LIBS libs...] [CORPUS dir] [DICT file]
#                   [MAX_LEN bytes] [SLOW]): one libFuzzer target (a file
# defining LLVMFuzzerTestOneInput) with its seed corpus folder and an
# optional dictionary, both relative to the calling folder. MAX_LEN bounds
# the inputs (default 4096). SLOW marks a target whose long run is measured
# in hours rather than executions. Built only in the
# fuzzing build (-DPHONE_FUZZ=ON, build-fuzz/bin/fuzz/NAME); in every other
# build it does nothing, so components may declare targets freely.
# scripts/fuzz.sh runs them from the list phone_write_fuzz_target_list()
# writes.
function(phone_fuzz_target name)
  cmake_parse_arguments(F "SLOW" "CORPUS;DICT;MAX_LEN" "SOURCES;LIBS" ${ARGN})
  if(NOT PHONE_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES} ${F_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/fuzz)
  set(corpus "")
  if(F_CORPUS)
    get_filename_component(corpus ${F_CORPUS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT IS_DIRECTORY ${corpus})
      message(FATAL_ERROR "phone_fuzz_target(${name}): no corpus folder ${corpus}")
    endif()
  endif()
  set(dict "")
  if(F_DICT)
    get_filename_component(dict ${F_DICT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(max_len 4096)
  if(F_MAX_LEN)
    set(max_len ${F_MAX_LEN})
  endif()
  set(slow 0)
  if(F_SLOW)
    set(slow 1)
  endif()
  set_property(GLOBAL APPEND PROPERTY PHONE_FUZZ_TARGETS ${name})
  set_property(GLOBAL PROPERTY PHONE_FUZZ_ROW_${name}
    "${name}\t$<TARGET_FILE:${name}>\t${corpus}\t${dict}\t${slow}\t${max_len}\n")
  if(NOT TARGET fuzz_targets)
    add_custom_target(fuzz_targets)
  endif()
  add_dependencies(fuzz_targets ${name})
endfunction()

# Writes fuzz_targets.tsv in the build folder, one target a line: name,
# binary, seed corpus folder, dictionary, slow flag, input length bound
# (tab-separated; empty fields when not given). Only the fuzzing build has targets.
function(phone_write_fuzz_target_list)
  get_property(targets GLOBAL PROPERTY PHONE_FUZZ_TARGETS)
  set(content "")
  foreach(t ${targets})
    get_property(row GLOBAL PROPERTY PHONE_FUZZ_ROW_${t})
    string(APPEND content "${row}")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz_targets.tsv CONTENT "${content}")
endfunction()
