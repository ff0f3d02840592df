#!/usr/bin/env bash
# sim/secure-world on a scratch phone root: "up" returns with production
# answering, "status" lists the four processes, "up" after production died
# cleans up and starts afresh, "down" ends exactly them and removes their
# sockets; production-client names what is wrong with a command line and
# says at once when no secure world runs.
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
# Bad command lines: exit 2, and a payload's fault named.
long=$(head -c 4089 /dev/zero | od -An -tx1 -v | tr -d ' \n')
while IFS='|' read -r args text; do
  # shellcheck disable=SC2086
  status=0; err=$("$SECURE_WORLD_BIN/production-client" $args 2>&1 >/dev/null) || status=$?
  [ "$status" = 2 ] || fail "production-client $args exited $status"
  case "$err" in *"$text"*) ;; *) fail "production-client $args said '$err', not '$text'" ;; esac
done <<TABLE
|usage: production-client
x|usage: production-client
1 2 3|usage: production-client
26 abc|3 hex digits, an odd number
26 0zz1|character 2 ('z') is not a hex digit
26 $long|4089 bytes is too long; at most 4088
TABLE
if bash "$top/sim/secure-world" up 2>/dev/null; then fail "a second up started another world"; fi
[ "$(bash "$top/sim/secure-world" status | grep -c ' running$')" = 4 ] || fail "status"

# production dies: "up" cleans what the dead world left and starts afresh.
prod=$(awk '$1 == "production" {print $2}' "$PHONE_ROOT/host/secure-world/pids")
kill -KILL "$prod"  # a process of the world this test started
for _ in $(seq 200); do  # until it is gone (a watchdog of 10 s)
  [ -e "/proc/$prod" ] && [ "$(awk '{print $3}' "/proc/$prod/stat" 2>/dev/null)" != Z ] || break
  sleep 0.05
done
bash "$top/sim/secure-world" status | grep -q "^production $prod gone$" || fail "status after the crash"
bash "$top/sim/secure-world" up >/dev/null || fail "up after production died"
[ "$("$SECURE_WORLD_BIN/production-client" 26)" = "word=0x0000001b status=0 data=" ] ||
  fail "no answer after the restart"

pids=$(awk '{print $2}' "$PHONE_ROOT/host/secure-world/pids")
bash "$top/sim/secure-world" down
for pid in $pids; do
  [ ! -e "/proc/$pid" ] || [ "$(awk '{print $3}' "/proc/$pid/stat")" = Z ] || fail "process $pid still runs"
done
[ -z "$(find "$PHONE_ROOT/dev/trusty" -type s)" ] || fail "sockets left: $(ls "$PHONE_ROOT/dev/trusty")"
# Nothing answers any more: said at once, exit 1.
status=0
"$SECURE_WORLD_BIN/production-client" 26 2>"$PHONE_ROOT/err" || status=$?
[ "$status" = 1 ] || fail "production-client after down exited $status"
grep -qx "production-client: no secure world under $PHONE_ROOT: start it with sim/secure-world up" \
  "$PHONE_ROOT/err" || fail "message: $(cat "$PHONE_ROOT/err")"
echo "secure-world up/down: ok"
