#!/usr/bin/env bash
# sim/autotest on a scratch phone root: it refuses roots that are not
# phones, "up" starts phone-input and brimvola, autotest-client gets
# answers, keys and touches go in, "down" ends exactly what "up" started.
# Usage: autotest_test.sh REPO-TOP BIN-DIR
set -eu
top=$1
export AUTOTEST_BIN=$2
export PHONE_TIME_SCALE=0.05
scratch=$(mktemp -d /tmp/att-XXXXXX)
export PHONE_ROOT=$scratch/phone
autotest="$top/sim/autotest"
trap 'PHONE_ROOT=$scratch/phone bash "$autotest" down >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
exit_code() { local rc=0; "$@" >/dev/null 2>&1 || rc=$?; echo "$rc"; }

# Roots that are not a laid-out phone are refused before anything is written.
mkdir -p "$scratch/plain"
for bad in / relative/path "$scratch/plain" "$scratch/missing"; do
  [ "$(PHONE_ROOT=$bad exit_code bash "$autotest" up)" = 2 ] || fail "accepted PHONE_ROOT=$bad"
done
[ -z "$(ls -A "$scratch/plain")" ] || fail "wrote into a folder that is not a phone"
[ "$(env -u PHONE_ROOT bash -c "$(printf '%q ' bash "$autotest" status)" >/dev/null 2>&1; echo $?)" = 2 ] ||
  fail "ran without PHONE_ROOT"

bash "$top/sim/lay-out-phone.sh" "$PHONE_ROOT" >/dev/null 2>&1
[ "$(exit_code bash "$autotest" key 114)" = 1 ] || fail "a key went in while down"
bash "$autotest" up >/dev/null
[ "$(bash "$autotest" status | grep -c ' running$')" = 2 ] || fail "status: $(bash "$autotest" status)"
[ "$(exit_code bash "$autotest" up)" = 1 ] || fail "a second up started another server"

while IFS='|' read -r args expected; do
  # shellcheck disable=SC2086
  out=$("$AUTOTEST_BIN/autotest-client" $args) || fail "autotest-client $args failed"
  [ "$out" = "$expected" ] || fail "autotest-client $args printed '$out', not '$expected'"
done <<'TABLE'
0x11 1c0f0201|count=2 payload=0033
3 05|count=1 payload=02
0x1f|count=-1 payload=
TABLE
printf '0 02\n# a comment\n\n3 0b\n' > "$scratch/script"
[ "$("$AUTOTEST_BIN/autotest-client" --script "$scratch/script")" = "$(printf 'count=0 payload=\ncount=1 payload=01')" ] ||
  fail "the script's answers"
for bad in "" "x" "0x100" "-1" "3 0" "3 zz" "1 2 3" "--timeout 0 3"; do
  # shellcheck disable=SC2086
  [ "$(exit_code "$AUTOTEST_BIN/autotest-client" $bad)" = 2 ] || fail "autotest-client accepted '$bad'"
done

bash "$autotest" key 114 || fail "key"
bash "$autotest" touch 10 20 || fail "touch"
bash "$autotest" touch 10 20 30 40 || fail "two-finger touch"
bash "$autotest" lift || fail "lift"
for bad in "key" "key x" "touch 1" "touch 1 2 3" "lift 1"; do
  # shellcheck disable=SC2086
  [ "$(exit_code bash "$autotest" $bad)" = 2 ] || fail "accepted '$bad'"
done

pids=$(awk '{print $2}' "$PHONE_ROOT/host/autotest/pids")
bash "$autotest" down >/dev/null
for pid in $pids; do
  [ ! -e "/proc/$pid" ] || [ "$(awk '{print $3}' "/proc/$pid/stat")" = Z ] || fail "process $pid still runs"
done
[ "$(bash "$autotest" status)" = "auto-test server down" ] || fail "status after down"
echo "sim/autotest: ok"
