#!/usr/bin/env bash
# Main-job step of the auto-test server: starts brimvola on the simulated
# phone (sim/autotest up), plays the engineering daemon for a short list of
# board-test commands with autotest-client (printing each answer), checks
# them and what start-up did to the phone, and stops the server again.
# Usage: 60-brimvola.sh TOPDIR (PHONE_ROOT exported, binaries in
# $PHONE_BUILD_DIR/bin, default TOPDIR/build/bin).
set -eu
top=${1:?usage: 60-brimvola.sh TOPDIR}
. "$(dirname "$0")/say.bash"
. "$top/sim/phone-root.sh"
phone_root_check
bin="${PHONE_BUILD_DIR:-$top/build}/bin"
export AUTOTEST_BIN="$bin"
# The server's waits (service requests, the RTC's three seconds) run 20
# times faster; the simulated clock keeps pace.
export PHONE_TIME_SCALE=${PHONE_TIME_SCALE:-0.05}
autotest="$top/sim/autotest"
fail() { echo "brimvola: $*" >&2; exit 1; }

# Only a server this step started is taken down again.
bash "$autotest" up
trap 'bash "$autotest" down >/dev/null' EXIT

# what | command and data | the answer expected
steps=(
  "version text (command 0)|0 00|count=51 payload=$(printf 'Brimvola Version: BrimVola for android 8.1.0 v0.3.1' | od -An -tx1 | tr -d ' \n')"
  "I2C: accelerometer 0x1c on bus 2, register 0x0f|0x11 1c0f0201|count=2 payload=0033"
  "I2C: temperature sensor 0x48 on bus 1, register 0|0x11 48000101|count=2 payload=0019"
  "I2C: nothing at 0x50 on bus 2|0x11 50000201|count=-1 payload="
  "RTC: read the clock|23 01|count=0 payload="
  "RTC: does it run (3 s)?|23 03|count=1 payload=00"
  "verdict of the front camera (never tested)|3 07|count=1 payload=02"
  "verdict of the touch panel (start value)|3 0b|count=1 payload=01"
  "FM station (never scanned)|3 15|count=1 payload=02"
  "GPIO 12 through the test module|7 0c|count=2 payload=0c01"
  "touch panel: is it there? (draws its result)|12 0701|count=1 payload=00"
  "sensors: a temperature sensor (not on this board)|21 07|count=1 payload=01"
  "sensors: the accelerometer switches on and off|21 01|count=1 payload=00"
  "accelerometer verdict (start value)|3 1c|count=1 payload=01"
  "Wi-Fi access points before any scan|16 03|count=-1 payload="
  "GPS: open the receiver|22 01|count=0 payload="
  "GPS: satellites in view (not started)|22 03|count=1 payload=00"
  "GPS: stop and close|22 04|count=0 payload="
  "command 4 (no handler)|4|count=-1 payload="
  "command 0x20 (outside the table)|0x20|count=-1 payload="
  "LCD colours (not built yet)|2 11|count=-1 payload="
  "FM: play 101.2 MHz (strength 60)|13 010003f4|count=4 payload=0000003c"
  "FM: switch off|13 02|count=0 payload="
  "Bluetooth: switch on|15 01|count=0 payload="
  "Bluetooth: start the inquiry|15 02|count=-1 payload="
  "FM: scan from 87.5 MHz for a station|13 20|count=0 payload="
  "FM station (after the scan)|3 15|count=7 payload=0003f40000003c"
  "Bluetooth: poll the inquiry|15 02|count=0 payload="
  "Bluetooth: first device, its strength|15 05|count=10 payload=21105a364e40c4ffffff"
  "Bluetooth: switch off|15 04|count=0 payload="
)
script="$PHONE_ROOT/host/autotest/main.script"
phone_root_inside "$script"
: > "$script"
for s in "${steps[@]}"; do
  IFS='|' read -r _ request _ <<<"$s"
  echo "$request" >> "$script"
done
mapfile -t answers < <("$bin/autotest-client" --script "$script") || true
[ ${#answers[@]} -eq ${#steps[@]} ] || fail "autotest-client answered ${#answers[@]} of ${#steps[@]} requests"
for i in "${!steps[@]}"; do
  IFS='|' read -r what request expected <<<"${steps[$i]}"
  printf '%-50s autotest-client %-13s -> %s\n' "$what" "$request" "${answers[$i]}"
  [ "${answers[$i]}" = "$expected" ] || fail "expected $expected"
done

# The touch check's result screen, as the display shows it now.
shots="$PHONE_ROOT/host/screenshots/brimvola"
phone_root_inside "$shots" "$shots/touch-panel-id.png"
mkdir -p "$shots"
"$bin/phone-screenshot" "$shots/touch-panel-id.png" || fail "no screenshot of the touch check's screen"
[ -s "$shots/touch-panel-id.png" ] || fail "the screenshot is empty"

journal="$PHONE_ROOT/host/journal"
for line in "service: ctl.stop zygote" "signal: 1234 15" \
    "module-load: /system/lib/modules/brimvla.ko " "command: logcat -v time -f /data/logcat.log"; do
  grep -qxF "$line" "$journal" || fail "the journal lacks \"$line\""
done
echo "   start-up (journalled, nothing done to the host): services stopped, system server 1234 signalled, driver loaded"
say "brimvola:      ${#steps[@]} of ${#steps[@]} board-test commands answered as expected"
say "start-up:      services stopped, system server signalled, driver loaded (journalled only)"
say "server log:    $PHONE_ROOT/host/autotest/brimvola.log; I2C records $PHONE_ROOT/host/devices/brimvla.log"
say "screenshot:    $shots/touch-panel-id.png (the touch check's result screen)"
