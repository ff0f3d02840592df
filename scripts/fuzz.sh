#!/usr/bin/env bash
# The fuzzing command: installs clang when missing, builds the libFuzzer
# targets in build-fuzz/ (clang, AddressSanitizer + UBSan, fatal) and runs
# them, then prints one row per target: executions, coverage, faults.
#
#   scripts/fuzz.sh [TARGET...] [--runs N | --seconds S] [--jobs J]
#   scripts/fuzz.sh --smoke           every target, 20,000 executions (CI)
#   scripts/fuzz.sh --long [--jobs J] every target to 10 million executions,
#                                     slow targets for 2 hours
#   scripts/fuzz.sh --storm [--runs N] the trusted application's storm test
#                                     with N requests (default 100,000)
#   scripts/fuzz.sh --list            the targets and their seed folders
#
# A target fails on any crash, leak, time-out (one input over 1 s) or
# out-of-memory (2 GiB); the failing input lands in
# build-fuzz/fuzz-artifacts/TARGET/ and the command exits non-zero.
# Smoke runs start from the seeds alone with a fixed random seed; other runs
# keep what they find in build-fuzz/fuzz-corpus/TARGET/ (never in the
# source tree) and start from it the next time.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
build=build-fuzz

usage() {
  sed -n '2,/^set -eu/p' "$0" | sed -e '/^set -eu/d' -e 's/^# \{0,1\}//'
  exit 2
}

runs=""
seconds=""
jobs=""
mode=run
build_first=1
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --smoke) mode=smoke; shift ;;
    --long) mode=long; shift ;;
    --storm) mode=storm; shift ;;
    --list) mode=list; shift ;;
    --no-build) build_first=0; shift ;;
    -h|--help) usage ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; usage ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [ -n "$runs" ] && [ -n "$seconds" ]; then
  echo "fuzz.sh: give --runs or --seconds, not both" >&2
  exit 2
fi

bash scripts/install-deps.sh

configure() {
  cmake -S . -B "$build" -DPHONE_FUZZ=ON -DCMAKE_BUILD_TYPE=Sanitize -DPARLON_SCHEMA_WARNINGS=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
}

# The storm on the trusted application: the test CI runs with 10,000
# requests, here with --runs N of them (default 100,000), in the sanitizer
# build.
if [ "$mode" = storm ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Sanitize >/dev/null
  cmake --build build -j "${jobs:-8}" --target production_storm_test
  PRODUCTION_STORM_REQUESTS=${runs:-100000} exec build/bin/production_storm_test
fi

configure
list="$build/fuzz_targets.tsv"

# Splits one row of the target list into name, bin, corpus, dict, slow and
# max_len (read on its own would merge the tabs around an empty field).
split_row() {
  IFS=$'\x1f' read -r name bin corpus dict slow max_len \
    <<<"${1//$'\t'/$'\x1f'}"
}
if [ "$build_first" = 1 ]; then
  if [ ${#targets[@]} -eq 0 ]; then
    if cmake --build "$build" --target help | grep -q '^\.\.\. fuzz_targets$'; then
      cmake --build "$build" -j "${jobs:-8}" --target fuzz_targets
    fi
  else
    cmake --build "$build" -j "${jobs:-8}" --target "${targets[@]}"
  fi
fi

if [ "$mode" = list ]; then
  printf '%-36s %-5s %s\n' target slow "seed corpus"
  while IFS= read -r line; do
    split_row "$line"
    printf '%-36s %-5s %s\n' "$name" "$slow" "${corpus#"$root"/}"
  done <"$list"
  exit 0
fi

# The rows of the targets asked for, in the list's order.
rows=()
while IFS= read -r line; do
  split_row "$line"
  if [ ${#targets[@]} -gt 0 ]; then
    keep=0
    for t in "${targets[@]}"; do [ "$t" = "$name" ] && keep=1; done
    [ $keep = 1 ] || continue
  fi
  rows+=("$line")
done <"$list"
for t in "${targets[@]}"; do
  if ! cut -f1 "$list" | grep -qx "$t"; then
    echo "fuzz.sh: no fuzz target $t (scripts/fuzz.sh --list)" >&2
    exit 2
  fi
done
if [ ${#rows[@]} -eq 0 ]; then
  echo "fuzz.sh: no fuzz targets declared"
  exit 0
fi

case "$mode" in
  smoke) runs=${runs:-20000}; jobs=${jobs:-4} ;;
  long) jobs=${jobs:-4} ;;
  *) [ -n "$seconds" ] || runs=${runs:-20000}; jobs=${jobs:-1} ;;
esac

logs="$build/fuzz-logs"
mkdir -p "$logs" "$build/fuzz-artifacts" "$build/fuzz-corpus" "$build/fuzz-tmp"

# Runs one target; its log is $logs/NAME.log, its result line $logs/NAME.result.
run_one() {
  local name=$1 bin=$2 corpus=$3 dict=$4 slow=$5 max_len=$6
  local log="$logs/$name.log" artifacts="$build/fuzz-artifacts/$name/"
  local tmp="$build/fuzz-tmp/$name" work
  local limit=()
  if [ -n "$seconds" ]; then
    limit=(-max_total_time="$seconds")
  elif [ -n "$runs" ]; then
    limit=(-runs="$runs")
  elif [ "$slow" = 1 ]; then
    limit=(-max_total_time=7200)
  else
    limit=(-runs=10000000)
  fi
  local extra=()
  [ -n "$dict" ] && extra+=(-dict="$dict")
  if [ "$mode" = smoke ]; then
    work=$(mktemp -d "$build/fuzz-tmp/$name.corpus.XXXXXX")
    extra+=(-seed=1)
  else
    work="$build/fuzz-corpus/$name"
    mkdir -p "$work"
  fi
  rm -rf "$tmp"
  mkdir -p "$artifacts" "$tmp"
  local seeds=()
  [ -n "$corpus" ] && seeds=("$corpus")
  local rc=0 started=$SECONDS
  TMPDIR="$root/$tmp" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
    "$bin" "${limit[@]}" -max_len="$max_len" -timeout=1 \
    -rss_limit_mb=2048 -malloc_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts" "${extra[@]}" \
    "$work" "${seeds[@]}" >"$log" 2>&1 || rc=$?
  rm -rf "$tmp"
  [ "$mode" = smoke ] && rm -rf "$work"
  local execs cov ft fault
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  fault=none
  if grep -q 'ERROR: libFuzzer: timeout' "$log"; then
    fault=time-out
  elif grep -q -e 'ERROR: libFuzzer: out-of-memory' -e 'malloc(.*) exceeds limit' "$log"; then
    fault=out-of-memory
  elif grep -q 'ERROR: LeakSanitizer' "$log"; then
    fault=leak
  elif grep -q -e 'ERROR: AddressSanitizer' -e 'runtime error:' \
    -e 'ERROR: libFuzzer' -e '^==[0-9]*==ERROR' "$log"; then
    fault=crash
  elif [ $rc -ne 0 ]; then
    fault="exit-$rc"
  fi
  if [ "$fault" != none ]; then
    local input
    input=$(sed -n 's/.*Test unit written to //p' "$log" | tail -1)
    [ -n "$input" ] && fault="$fault ($input)"
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "${execs:-0}" "${cov:-0}" \
    "${ft:-0}" "$((SECONDS - started))" "$fault" >"$logs/$name.result"
}

# At most $jobs targets at a time.
running=0
for row in "${rows[@]}"; do
  split_row "$row"
  rm -f "$logs/$name.result"
  run_one "$name" "$bin" "$corpus" "$dict" "$slow" "${max_len:-4096}" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

status=0
summary="$logs/summary.txt"
{
  printf '%-36s %12s %9s %9s %8s  %s\n' target executions coverage features seconds \
    faults
  for row in "${rows[@]}"; do
    name=${row%%$'\t'*}
    if [ -f "$logs/$name.result" ]; then
      IFS=$'\x1f' read -r n execs cov ft secs fault \
        <<<"$(tr '\t' '\037' <"$logs/$name.result")"
    else
      execs=0 cov=0 ft=0 secs=0 fault="did not run"
    fi
    printf '%-36s %12s %9s %9s %8s  %s\n' "$name" "$execs" "$cov" "$ft" "$secs" \
      "$fault"
  done
} >"$summary"
cat "$summary"
if grep -qv -e ' none$' -e '^target ' "$summary"; then
  status=1
  echo "fuzz.sh: faults found; logs in $logs/, inputs in $build/fuzz-artifacts/" >&2
fi
exit $status
