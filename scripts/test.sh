#!/usr/bin/env bash
# The test command: installs what is missing, checks the format, builds the
# sanitizer build in build/, the release build of the benchmarks in
# build-release/ and the thread sanitizer's build of the threaded tests in
# build-tsan/, runs every test with CTest and the threaded ones again under
# the thread sanitizer, gives every fuzz target a short run
# (scripts/fuzz.sh --smoke, in build-fuzz/), then builds and runs the tests
# for 32-bit ARM (scripts/test-armhf.sh). A failure of any part fails it.
set -eu
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-format.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Sanitize
cmake --build build -j "$jobs"

cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release
if cmake --build build-release --target help | grep -q '^\.\.\. benchmarks$'; then
  cmake --build build-release -j "$jobs" --target benchmarks
fi

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Tsan
cmake --build build-tsan -j "$jobs" --target thread_tests

(cd build && ctest --output-on-failure -j "$jobs")
echo "host build and tests: ${SECONDS} s"

# A race report fails the test, in child processes too (exit status 66).
start=$SECONDS
(cd build-tsan &&
  TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1" \
    ctest --output-on-failure -j "$jobs" -L threads)
echo "thread sanitizer tests: $((SECONDS - start)) s"

start=$SECONDS
bash scripts/fuzz.sh --smoke --jobs 8
echo "fuzz smoke: $((SECONDS - start)) s"

start=$SECONDS
bash scripts/test-armhf.sh
echo "armhf build and tests: $((SECONDS - start)) s"
