#!/usr/bin/env bash
# The test command: installs what is missing, checks the format, builds the
# sanitizer build in build/ and the release build of the benchmarks in
# build-release/, runs every test with CTest, then builds and runs the tests
# for 32-bit ARM (scripts/test-armhf.sh). A failure of either half fails it.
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

(cd build && ctest --output-on-failure -j "$jobs")
echo "host build and tests: ${SECONDS} s"

start=$SECONDS
JOBS=$jobs PARLON_SCHEMA_WARNINGS=OFF bash scripts/test-armhf.sh
echo "armhf build and tests: $((SECONDS - start)) s"
