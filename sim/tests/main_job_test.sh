#!/usr/bin/env bash
# The main job never touches a phone root it did not make: with PHONE_ROOT
# exported and a secure world up on it, the job runs on a fresh root of its
# own and the user's world is still up, its root unchanged; the production
# step alone, run on the user's root, fails ("already up") and leaves the
# world up. Usage: main_job_test.sh REPO-TOP BUILD-DIR
set -eu
top=$(cd "${1:?usage: main_job_test.sh REPO-TOP BUILD-DIR}" && pwd)
export PHONE_BUILD_DIR=${2:?}
unset SECURE_WORLD_BIN
scratch=$(mktemp -d "${TMPDIR:-/tmp}/main-job-test.XXXXXX")
export PHONE_ROOT="$scratch/users-phone"
job_root=""
cleanup() {
  PHONE_ROOT="$scratch/users-phone" bash "$top/sim/secure-world" down >/dev/null 2>&1 || true
  [ -z "$job_root" ] || rm -rf "$job_root"
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
snapshot() { find "$1" -printf '%P %y %s %l\n' | sort; }
world_up() { [ "$(bash "$top/sim/secure-world" status | grep -c ' running$')" = 4 ]; }

bash "$top/sim/lay-out-phone.sh" "$PHONE_ROOT" >/dev/null
bash "$top/sim/secure-world" up >/dev/null
before=$(snapshot "$PHONE_ROOT")

status=0
bash "$top/sim/main-steps/50-production.sh" "$top" >"$scratch/step.out" 2>&1 || status=$?
[ "$status" != 0 ] || fail "the production step ran on a world it did not start"
grep -q "already up" "$scratch/step.out" || fail "step: $(cat "$scratch/step.out")"
world_up || fail "the production step took the user's world down"

bash "$top/sim/main-job.sh" "$top" >"$scratch/job.out" 2>&1 || fail "main job: $(cat "$scratch/job.out")"
job_root=$(sed -n 's/^simulated phone laid out at \([^ ]*\) .*/\1/p' "$scratch/job.out")
[ -n "$job_root" ] && [ "$job_root" != "$PHONE_ROOT" ] || fail "the job used root '$job_root'"
grep -q "^== 50-production: ok" "$scratch/job.out" || fail "main job: $(cat "$scratch/job.out")"
world_up || fail "the main job took the user's world down"
[ "$(snapshot "$PHONE_ROOT")" = "$before" ] || fail "the main job changed the user's root"
# Each step is summarised in a few short lines; its output is in its log.
lines=$(grep -c . "$scratch/job.out")
[ "$lines" -le 30 ] || fail "the main job printed $lines lines"
! grep -Eq '[0-9a-f]{80}' "$scratch/job.out" || fail "a long hex dump in the job's output"
echo "main job: ok"
