#!/usr/bin/env bash
# Sensors of the simulated phone: the sensors service's list and what each
# sensor reports while it is switched on (host/sensors/sensors.conf), and the
# sensor hub's calibration nodes with a hub that calibrates every sensor
# (host/devices/sensorhub.conf). A good phone: every sensor test and
# calibration of the factory program passes. The names match the sensor
# lines of 30-factory-config.sh; the proximity calibrations look for
# "Light Sensor" and "Proximity Sensor". Existing files are kept; formats in
# platform/sensors/README.md and platform/devices/README.md.
set -eu
. "$(dirname "$0")/../phone-root.sh"
phone_root_piece "${1:?usage: 65-sensors.sh ROOT}"
root=$phone_root_real

hub="$root/sys/class/zelq_sensorhub/sensor_hub"
phone_root_inside "$root/host/sensors" "$root/host/devices" "$hub" \
  "$root/host/sensors/sensors.conf" "$root/host/devices/sensorhub.conf" \
  "$hub/calibrator_cmd" "$hub/calibrator_data"
mkdir -p "$root/host/sensors" "$root/host/devices" "$hub"

conf="$root/host/sensors/sensors.conf"
if [ ! -e "$conf" ]; then
  cat > "$conf" <<'CONF'
# The simulated phone's sensors service.
# sensor HANDLE TYPE NAME        stream HANDLE PERIOD_MS [once] X,Y,Z ...
sensor 1 1 sim accelerometer
sensor 2 2 sim magnetic field
sensor 3 3 sim orientation
sensor 4 4 sim gyroscope
sensor 5 5 sim Light Sensor
sensor 6 6 sim pressure
sensor 7 7 sim temperature
sensor 8 8 sim Proximity Sensor
# The operator lays the phone flat, on its side and upright (m/s^2).
stream 1 50 0.2,0.1,9.8 9.8,0.2,0.1 0.1,9.8,0.2
# Waving it: the field moves by tens of microtesla on every axis.
stream 2 50 12,-30,40 45,5,70 -15,-60,10
# Shaking it (rad/s), after a reading at rest.
stream 4 50 0.1,0.2,0.1 4.5,-4.2,4.8 -4.6,4.4,-4.1
# A hand over the sensors and away again: lux and near (0) / far (5).
stream 5 100 120 250 80 400 60 300
stream 8 100 5 0
# The weather, in hPa.
stream 6 100 1013.2 1013.4
stream 7 1000 24.5
CONF
fi

[ -e "$hub/calibrator_cmd" ] || : > "$hub/calibrator_cmd"
[ -e "$hub/calibrator_data" ] || echo 0 > "$hub/calibrator_data"
if [ ! -e "$root/host/devices/sensorhub.conf" ]; then
  cat > "$root/host/devices/sensorhub.conf" <<'CONF'
# The sensor hub's answers: answer COMMAND TYPE TEXT (first match answers).
# 1 run -> 2 ready to finish; 3 finish -> 0 calibrated.
answer 1 * 2
answer 3 * 0
CONF
fi
