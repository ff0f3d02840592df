#!/usr/bin/env bash
# The main job: installs what is missing, builds, then lays out a fresh
# simulated phone in a new temporary folder (never a PHONE_ROOT you set),
# runs every deliverable that has been built on it and says what it did and
# where its outputs are (sim/main-job.sh). Each step is summarised; the full
# output of the build and of each step is in the log files it names.
# JOBS sets the number of build jobs (default: the number of cores).
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
jobs=${JOBS:-$(nproc)}
case "$jobs" in
  '' | *[!0-9]* | 0) echo "main.sh: JOBS=$jobs is not a number of build jobs" >&2; exit 2 ;;
esac

logs=$(mktemp -d "${TMPDIR:-/tmp}/phone-main.XXXXXX")
if ! bash scripts/install-deps.sh >"$logs/install-deps.log" 2>&1; then
  cat "$logs/install-deps.log" >&2
  exit 1
fi
echo "Debian packages: present (log: $logs/install-deps.log)"

log="$logs/build.log"
echo "building with $jobs jobs (log: $log)"
if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=Sanitize && cmake --build build -j "$jobs"; } >"$log" 2>&1; then
  tail -n 30 "$log" | cut -c1-200
  echo "build failed; see $log" >&2
  exit 1
fi
echo "build: ok; executables in $top/build/bin, libraries in $top/build/lib"
echo

unset PHONE_ROOT  # the job's own phone, never one it did not make
bash sim/main-job.sh "$top"
