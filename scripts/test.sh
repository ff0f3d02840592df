#!/usr/bin/env bash
# The test command: installs what is missing, checks the format, builds the
# sanitizer build in build/, the release build of the benchmarks in
# build-release/ and the thread sanitizer's build of the threaded tests in
# build-tsan/, runs every test with CTest and the threaded ones again under
# the thread sanitizer, gives every fuzz target a short run
# (scripts/fuzz.sh --smoke, in build-fuzz/), then builds and runs the tests
# for 32-bit ARM (scripts/test-armhf.sh). A failure of any part fails it.
# JOBS sets the number of build and test jobs (default: the number of cores).
set -eu
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
case "$jobs" in
  '' | *[!0-9]* | 0) echo "test.sh: JOBS=$jobs is not a number of jobs" >&2; exit 2 ;;
esac
bash scripts/install-deps.sh
bash scripts/check-format.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Sanitize
cmake --build build -j "$jobs"

# The sanitizer build just printed protoc's warnings on the schema; the
# release build keeps them in build-release/gen/protoc-warnings.txt.
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DPARLON_SCHEMA_WARNINGS=OFF
if cmake --build build-release --target help | grep -q '^\.\.\. benchmarks$'; then
  cmake --build build-release -j "$jobs" --target benchmarks
fi

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Tsan -DPARLON_SCHEMA_WARNINGS=OFF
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
JOBS=$jobs PARLON_SCHEMA_WARNINGS=OFF bash scripts/test-armhf.sh
echo "armhf build and tests: $((SECONDS - start)) s"
