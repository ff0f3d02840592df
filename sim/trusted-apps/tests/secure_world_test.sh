#!/usr/bin/env bash
# sim/secure-world on a scratch phone root: "up" returns with production
# answering, "status" lists the four processes, "down" ends exactly them.
# Usage: secure_world_test.sh REPO-TOP BIN-DIR
set -eu
top=$1
export SECURE_WORLD_BIN=$2
export PHONE_ROOT=$(mktemp -d /tmp/swt-XXXXXX)
trap 'bash "$top/sim/secure-world" down >/dev/null 2>&1 || true; rm -rf "$PHONE_ROOT"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

bash "$top/sim/lay-out-phone.sh" "$PHONE_ROOT"
bash "$top/sim/secure-world" up
# command line -> the one line production-client prints
while IFS='|' read -r args expected; do
  # shellcheck disable=SC2086
  out=$("$SECURE_WORLD_BIN/production-client" $args) || fail "production-client $args failed"
  [ "$out" = "$expected" ] || fail "production-client $args printed '$out', not '$expected'"
done <<'TABLE'
26|word=0x0000001b status=0 data=
0x20|word=0x00000021 status=0 data=00
24 00112233445566778899aabbccddeeff|word=0x00000019 status=3 data=
30|word=0x0000001f status=0 data=0000000000000000000000000000000000000000000000000000000000000000
11|word=0x0000000b status=-27 data=
48 abcd|word=0x00000031 status=-27 data=
44|word=0x0000002d status=0 data=00
34 4b455942|word=0x00000023 status=0 data=
44|word=0x0000002d status=0 data=01
40|word=0x00000029 status=0 data=ffffffff
10 0102|word=0x0000000b status=0 data=
36|word=0x00000025 status=0 data=
46|word=0x0000002f status=0 data=01
TABLE
for bad in "" "x" "26 abc" "26 zz" "1 2 3"; do
  # shellcheck disable=SC2086
  if "$SECURE_WORLD_BIN/production-client" $bad >/dev/null 2>&1; then fail "accepted '$bad'"; fi
done
if bash "$top/sim/secure-world" up 2>/dev/null; then fail "a second up started another world"; fi
[ "$(bash "$top/sim/secure-world" status | grep -c ' running$')" = 4 ] || fail "status"
pids=$(awk '{print $2}' "$PHONE_ROOT/host/secure-world/pids")
bash "$top/sim/secure-world" down
for pid in $pids; do
  [ ! -e "/proc/$pid" ] || [ "$(awk '{print $3}' "/proc/$pid/stat")" = Z ] || fail "process $pid still runs"
done
# Nothing answers any more: a clear message and exit 1 after 10 s.
if "$SECURE_WORLD_BIN/production-client" 26 2>"$PHONE_ROOT/err"; then fail "answered after down"; fi
grep -q "no answer" "$PHONE_ROOT/err" || fail "message: $(cat "$PHONE_ROOT/err")"
echo "secure-world up/down: ok"
