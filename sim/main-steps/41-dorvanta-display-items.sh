#!/usr/bin/env bash
# dorvanta's display, touch, key and output-device items on the simulated
# phone (sim/dorvanta/display-items.steps): a screenshot of each item's
# screen, each passed by the operator's key. Checks the verdicts in the
# whole-phone result file and what the items wrote into the sysfs nodes.
set -eu
top=${1:?usage: 41-dorvanta-display-items.sh TOPDIR}
. "$(dirname "$0")/say.bash"
. "$top/sim/phone-root.sh"
phone_root_check
timeout 300 bash "$top/sim/dorvanta/run-dorvanta.sh" "$top" --script "$top/sim/dorvanta/display-items.steps"

fail() { echo "dorvanta items: $*" >&2; exit 1; }
results="$PHONE_ROOT/productinfo/wholephonetest.txt"
# Record i is 4 bytes at 4 * i; its last byte is the result (1 pass).
for id in 0 1 2 3 4 5 44 47; do
  r=$(od -An -tu1 -j $((4 * id + 3)) -N1 "$results" | tr -d ' ')
  [ "$r" = 1 ] || fail "case $id is not passed in $results (result $r)"
done
writes="$PHONE_ROOT/host/node-writes"
grep -q " /sys/class/timed_output/vibrator/enable 2500$" "$writes" || fail "no vibration"
grep -q " /sys/class/leds/blue/brightness 200$" "$writes" || fail "the blue LED was not lit"
grep -q " /sys/class/misc/zelq_flash/test 0x10\\\\n$" "$writes" || fail "flash 0 was not lit"
for s in lcd-test touch-panel-test multi-touch-test vibrator-backlight-test led-test \
  key-test key-test-two-pressed flashlight-test phone-test-results; do
  [ -s "$PHONE_ROOT/host/screenshots/dorvanta/$s.png" ] || fail "no screenshot $s.png"
done
say "items:         cases 0 1 2 3 4 5 44 47 passed, a screenshot of each in $PHONE_ROOT/host/screenshots/dorvanta/"
say "node writes:   $writes (vibrator, backlights, LEDs, flash)"
