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
out=$("$SECURE_WORLD_BIN/production-client" 26)
[ "$out" = "word=0x0000001b status=0 data=" ] || fail "close answered '$out'"
out=$("$SECURE_WORLD_BIN/production-client" 0x20)
[ "$out" = "word=0x00000021 status=0 data=00" ] || fail "check secure answered '$out'"
if bash "$top/sim/secure-world" up 2>/dev/null; then fail "a second up started another world"; fi
[ "$(bash "$top/sim/secure-world" status | grep -c ' running$')" = 4 ] || fail "status"
pids=$(awk '{print $2}' "$PHONE_ROOT/host/secure-world/pids")
bash "$top/sim/secure-world" down
for pid in $pids; do
  [ ! -e "/proc/$pid" ] || [ "$(awk '{print $3}' "/proc/$pid/stat")" = Z ] || fail "process $pid still runs"
done
echo "secure-world up/down: ok"
