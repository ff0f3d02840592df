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
# thread sanitizer's run selects. PROGRAMS marks a test that starts the
# project's programs as child processes: label "programs", which the cross
# build's run leaves out (its emulator cannot start a target program from a
# target program).
function(phone_test name)
  cmake_parse_arguments(T "THREADS;PROGRAMS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Discovery drops empty values, so a property is only named with a value.
  set(properties TIMEOUT 120 ENVIRONMENT "${PHONE_TEST_ENVIRONMENT}")
  set(labels "")
  if(T_THREADS)
    list(APPEND labels threads)
  endif()
  if(T_PROGRAMS)
    list(APPEND labels programs)
  endif()
  if(labels)
    list(APPEND properties LABELS "${labels}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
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

# phone_fuzz_target(NAME SOURCES... [LIBS libs...] [CORPUS dir]): one
# libFuzzer target (a file defining LLVMFuzzerTestOneInput) with its seed
# corpus folder. Built only in the fuzzing build (-DPHONE_FUZZ=ON); in every
# other build it does nothing, so components may declare targets freely.
function(phone_fuzz_target name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT PHONE_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES} ${F_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY PHONE_FUZZ_TARGETS ${name})
  if(F_CORPUS)
    set_property(TARGET ${name} PROPERTY PHONE_FUZZ_CORPUS ${F_CORPUS})
  endif()
endfunction()
