#!/usr/bin/env bash
# dorvanta: the factory test program on the simulated phone, with the fake
# modem and its daemons, driven by sim/dorvanta/main-run.steps: screenshots
# of the root menu, a single-test menu, a test item, the phone-information
# menu and a result page, then a factory reset that ends the run. Checks the
# result files, the recovery command file and the reboot request.
set -eu
top=${1:?usage: 40-dorvanta.sh TOPDIR}
. "$(dirname "$0")/say.bash"
. "$top/sim/phone-root.sh"
phone_root_check
timeout 300 bash "$top/sim/dorvanta/run-dorvanta.sh" "$top"

fail() { echo "dorvanta: $*" >&2; exit 1; }
for f in PCBAtest.txt wholephonetest.txt; do
  [ "$(stat -c %s "$PHONE_ROOT/productinfo/$f")" = 256 ] || fail "$f is not 256 bytes"
done
expected=$(printf -- '--wipe_data\n--locale=zh_CN\0--reason=wipe_data_via_recovery\n\0' | od -An -tx1)
actual=$(od -An -tx1 "$PHONE_ROOT/cache/recovery/command")
[ "$expected" = "$actual" ] || fail "the recovery command file does not hold the reset command"
grep -qx "reboot: reboot recovery" "$PHONE_ROOT/host/journal" || fail "no reboot into recovery was requested"
grep -q "AT+CGMR" "$PHONE_ROOT/host/modem-journal" || fail "the modem start-up did not run"
for s in root-menu pcba-test-menu pcba-result-page; do
  [ -s "$PHONE_ROOT/host/screenshots/dorvanta/$s.png" ] || fail "no screenshot $s.png"
done
shots="$PHONE_ROOT/host/screenshots/dorvanta"
say "screenshots:   $(ls "$shots" | wc -l) in $shots/"
say "results:       $PHONE_ROOT/productinfo/PCBAtest.txt, wholephonetest.txt (256 bytes each)"
say "recovery:      $PHONE_ROOT/cache/recovery/command (60 bytes), reboot into recovery journalled"
say "dorvanta log:  $PHONE_ROOT/host/dorvanta.stderr (raise its level: log.tag=D in host/properties)"
