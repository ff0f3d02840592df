# Build types:
#   Sanitize - the test build: AddressSanitizer and UndefinedBehaviorSanitizer,
#              debug info, -O1; any UB report fails the run.
#   Tsan     - the thread sanitizer's build (build-tsan/): ThreadSanitizer
#              alone, debug info, -O1; scripts/test.sh runs the tests
#              labelled "threads" in it.
#   Release  - optimised, for benchmarks.
# With -DPHONE_FUZZ=ON (clang only, build-fuzz/) the Sanitize flags also
# instrument every object for libFuzzer's coverage, and phone_fuzz_target()
# builds its targets.
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Sanitize CACHE STRING "Sanitize, Tsan or Release" FORCE)
endif()

option(PHONE_FUZZ "Build the libFuzzer targets (clang)" OFF)
if(PHONE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PHONE_FUZZ needs clang: configure a fresh folder with "
                        "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "
                        "(scripts/fuzz.sh does)")
  endif()
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Sanitize")
    message(FATAL_ERROR "PHONE_FUZZ builds with CMAKE_BUILD_TYPE=Sanitize")
  endif()
endif()

set(_san "-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer")
set(_san_compile "${_san}")
if(PHONE_FUZZ)
  # Coverage counters in every object; the fuzz targets alone link libFuzzer.
  string(APPEND _san_compile " -fsanitize=fuzzer-no-link")
endif()
set(CMAKE_C_FLAGS_SANITIZE "-O1 -g ${_san_compile}" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_SANITIZE "-O1 -g ${_san_compile}" CACHE STRING "" FORCE)
set(CMAKE_EXE_LINKER_FLAGS_SANITIZE "${_san}" CACHE STRING "" FORCE)
set(CMAKE_SHARED_LINKER_FLAGS_SANITIZE "${_san}" CACHE STRING "" FORCE)
set(CMAKE_MODULE_LINKER_FLAGS_SANITIZE "${_san}" CACHE STRING "" FORCE)

set(_tsan "-fsanitize=thread -fno-omit-frame-pointer")
set(CMAKE_C_FLAGS_TSAN "-O1 -g ${_tsan}" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_TSAN "-O1 -g ${_tsan}" CACHE STRING "" FORCE)
set(CMAKE_EXE_LINKER_FLAGS_TSAN "${_tsan}" CACHE STRING "" FORCE)
set(CMAKE_SHARED_LINKER_FLAGS_TSAN "${_tsan}" CACHE STRING "" FORCE)
set(CMAKE_MODULE_LINKER_FLAGS_TSAN "${_tsan}" CACHE STRING "" FORCE)

add_compile_options(-Wall -Wextra -Wno-deprecated-declarations)

# File sizes, offsets and inode numbers are 64 bits wide on every target, as
# in the phone's C library: a 32-bit build without this fails stat and
# readdir on a file system with large inode numbers (EOVERFLOW).
add_compile_definitions(_FILE_OFFSET_BITS=64)
