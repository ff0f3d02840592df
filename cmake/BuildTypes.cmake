# Two build types:
#   Sanitize - the test build: AddressSanitizer and UndefinedBehaviorSanitizer,
#              debug info, -O1; any UB report fails the run.
#   Release  - optimised, for benchmarks.
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Sanitize CACHE STRING "Sanitize or Release" FORCE)
endif()

set(_san "-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer")
set(CMAKE_C_FLAGS_SANITIZE "-O1 -g ${_san}" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_SANITIZE "-O1 -g ${_san}" CACHE STRING "" FORCE)
set(CMAKE_EXE_LINKER_FLAGS_SANITIZE "${_san}" CACHE STRING "" FORCE)
set(CMAKE_SHARED_LINKER_FLAGS_SANITIZE "${_san}" CACHE STRING "" FORCE)
set(CMAKE_MODULE_LINKER_FLAGS_SANITIZE "${_san}" CACHE STRING "" FORCE)

add_compile_options(-Wall -Wextra -Wno-deprecated-declarations)

# File sizes, offsets and inode numbers are 64 bits wide on every target, as
# in the phone's C library: a 32-bit build without this fails stat and
# readdir on a file system with large inode numbers (EOVERFLOW).
add_compile_definitions(_FILE_OFFSET_BITS=64)
