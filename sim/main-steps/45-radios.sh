#!/usr/bin/env bash
# The radios: the factory test program runs its Bluetooth, Wi-Fi and GPS
# tests from the PCBA single-test menu on the simulated phone (the fake
# Bluetooth and GPS modules, the fake supplicant) and must store a pass for
# each (sim/dorvanta/radio-run.steps); then radio_items_demo keeps a
# screenshot of each item's screen.
set -eu
top=${1:?usage: 45-radios.sh TOPDIR}
. "$(dirname "$0")/say.bash"
. "$top/sim/phone-root.sh"
phone_root_check
bin=${PHONE_BUILD_DIR:-$top/build}/bin
timeout 300 bash "$top/sim/dorvanta/run-dorvanta.sh" "$top" --script "$top/sim/dorvanta/radio-run.steps"

fail() { echo "radios: $*" >&2; exit 1; }
results="$PHONE_ROOT/productinfo/PCBAtest.txt"
for pair in 21:蓝牙 22:WIFI 23:GPS; do
  id=${pair%%:*}
  verdict=$(od -An -tu1 -j $((4 * id + 3)) -N1 "$results" | tr -d ' ')
  [ "$verdict" = 1 ] || fail "case $id (${pair#*:}) stored $verdict, not a pass"
done
say "radio results: cases 21, 22 and 23 passed in $results"

shots="$PHONE_ROOT/host/screenshots/radios"
phone_root_inside "$shots"
mkdir -p "$shots"
PHONE_TIME_SCALE=${PHONE_TIME_SCALE:-0.05} timeout 120 "$bin/radio_items_demo" "$shots" \
  >"$PHONE_ROOT/host/radio_items_demo.out" 2>"$PHONE_ROOT/host/radio_items_demo.stderr" ||
  { cat "$PHONE_ROOT/host/radio_items_demo.out" >&2; fail "radio_items_demo failed"; }
for s in 01-bluetooth 02-wifi 03-gps; do
  [ -s "$shots/$s.png" ] || fail "no screenshot $s.png"
done
[ -s "$PHONE_ROOT/host/screenshots/dorvanta/radio-results.png" ] || fail "no screenshot radio-results.png"
say "screenshots:   $shots/01-bluetooth.png, 02-wifi.png, 03-gps.png; the result page: $PHONE_ROOT/host/screenshots/dorvanta/radio-results.png"
say "radio fakes:   host/bluetooth, host/gps and host/wifi under the root (sim/README.md)"
