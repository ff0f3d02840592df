#!/usr/bin/env bash
# The cross build for the phone's processor (32-bit ARMv7, Thumb-2, hard
# float): installs what is missing, builds every deliverable and unit test in
# build-armhf/, and runs the tests through qemu-arm. No sanitizers here.
# Tests labelled "programs" start the project's programs as child processes,
# which qemu-user cannot do for a target program; they are left out.
set -eu
cd "$(dirname "$0")/.."
bash scripts/install-deps-armhf.sh
jobs=${JOBS:-$(nproc)}

# PARLON_SCHEMA_WARNINGS=OFF keeps protoc's warnings on the schema in
# build-armhf/gen/protoc-warnings.txt (the test command has shown them).
cmake -S . -B build-armhf -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/armhf.cmake \
  -DPARLON_SCHEMA_WARNINGS="${PARLON_SCHEMA_WARNINGS:-ON}"
cmake --build build-armhf -j "$jobs"

cd build-armhf
ctest --output-on-failure -j "$jobs" -LE programs
