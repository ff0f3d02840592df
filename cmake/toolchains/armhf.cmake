# Cross build for the phone's processor: 32-bit ARMv7, Thumb-2, hard float,
# with Debian's arm-linux-gnueabihf compilers and the target's libraries
# from Debian's multiarch armhf packages. protoc stays the host's; the code
# it generates is compiled for the target. Programs and tests run through
# qemu-arm, which finds the target's loader and libraries in their
# multiarch places.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mthumb -mfloat-abi=hard -mfpu=vfpv3-d16")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mthumb -mfloat-abi=hard -mfpu=vfpv3-d16")

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)

# Libraries and headers of the target only; programs (protoc) of the host.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig")
