#!/usr/bin/env bash
# dorvanta's sensor items: every sensor test and sensor-hub calibration of
# the factory test program run on the simulated phone's good sensors
# (sim/layout.d/65-sensors.sh), driven by sim/dorvanta/sensors-run.steps,
# with a screenshot of each screen; then checks that each one passed.
set -eu
top=${1:?usage: 45-dorvanta-sensors.sh TOPDIR}
: "${PHONE_ROOT:?PHONE_ROOT must be set}"
# The steps count the service's and the hub's records from a fresh start.
rm -f "$PHONE_ROOT/host/sensors/journal" "$PHONE_ROOT/host/devices/sensorhub.log" \
  "$PHONE_ROOT/host/sensors/hold"
# Waits run four times faster: time enough for each held screen's shot.
PHONE_TIME_SCALE=0.25 timeout 300 bash "$top/sim/dorvanta/run-dorvanta.sh" "$top" \
  --script "$top/sim/dorvanta/sensors-run.steps"

fail() { echo "dorvanta sensors: $*" >&2; exit 1; }
verdict() { od -An -tu1 -j $((4 * $2 + 3)) -N1 "$PHONE_ROOT/productinfo/$1" | tr -d ' \n'; }
for id in 31 32 34 35 36 51 52 53 54; do
  [ "$(verdict wholephonetest.txt "$id")" = 1 ] || fail "case $id did not pass"
done
for id in 51 52 53 54; do
  [ "$(verdict PCBAtest.txt "$id")" = 1 ] || fail "calibration $id is not in the PCBA results"
done
for s in sensor-light-proximity sensor-gyroscope sensor-accelerometer sensor-magnetic \
  sensor-pressure cali-accelerometer cali-gyroscope cali-magnetic cali-proximity-manual \
  cali-proximity-auto; do
  [ -s "$PHONE_ROOT/host/screenshots/dorvanta/$s.png" ] || fail "no screenshot $s.png"
done
echo "sensors:       cases 31, 32, 34, 35, 36 and calibrations 51 to 54 passed; sensor calls in $PHONE_ROOT/host/sensors/journal, hub commands in $PHONE_ROOT/host/devices/sensorhub.log"
