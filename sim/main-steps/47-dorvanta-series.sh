#!/usr/bin/env bash
# dorvanta's PCBA automatic series on the good phone, from start to end
# (sim/dorvanta/pcba-series.steps): a screenshot of every item's screen, the
# pretests' page, the phone-information pages and the PCBA result page;
# then checks the PCBA result file. The NFC and voice wake-up items are not
# in the series' list, so the run does not depend on them.
set -eu
top=${1:?usage: 47-dorvanta-series.sh TOPDIR}
. "$(dirname "$0")/say.bash"
. "$top/sim/phone-root.sh"
phone_root_check
# The steps count the service's and the hub's records from a fresh start.
phone_root_inside "$PHONE_ROOT/host/sensors/journal" "$PHONE_ROOT/host/devices/sensorhub.log" \
  "$PHONE_ROOT/host/sensors/hold" "$PHONE_ROOT/productinfo/PCBAtest.txt"
rm -f "$PHONE_ROOT/host/sensors/journal" "$PHONE_ROOT/host/devices/sensorhub.log" \
  "$PHONE_ROOT/host/sensors/hold" "$PHONE_ROOT/productinfo/PCBAtest.txt"
PHONE_TIME_SCALE=${PHONE_TIME_SCALE:-0.25} timeout 600 bash "$top/sim/dorvanta/run-dorvanta.sh" "$top" \
  --script "$top/sim/dorvanta/pcba-series.steps"

fail() { echo "dorvanta series: $*" >&2; exit 1; }
results="$PHONE_ROOT/productinfo/PCBAtest.txt"
verdict() { od -An -tu1 -j $((4 * $1 + 3)) -N1 "$results" | tr -d ' \n'; }
# Every row of the series and the five pretests.
ids="1 2 5 44 3 6 49 7 50 9 10 12 16 13 18 52 51 54 35 34 31 32 36 47 14 15 22 21 23"
for id in $ids; do
  [ "$(verdict "$id")" = 1 ] || fail "case $id stored $(verdict "$id"), not a pass, in $results"
done
shots="$PHONE_ROOT/host/screenshots/dorvanta"
for s in series-root-menu series-01-touch-panel series-24-flashlight series-pretests \
  info-rf-cali-1 info-versions info-identity-1 series-results-1; do
  [ -s "$shots/$s.png" ] || fail "no screenshot $s.png"
done
say "PCBA series:   cases $ids passed in $results"
say "screenshots:   $shots/series-*.png, info-*.png"
