#!/usr/bin/env bash
# The factory test program's part of the simulated phone: the configuration
# file "/vendor/etc/PCBA.conf" (every case the program knows supported, a
# HAL sensor name for each sensor role, the phone's keys) and the folder of
# the result files. The font its text UI loads comes with the display part
# (20-display.sh). Existing files are kept.
set -eu
. "$(dirname "$0")/../phone-root.sh"
phone_root_piece "${1:?usage: 30-factory-config.sh ROOT}"
root=$phone_root_real

conf="$root/vendor/etc/PCBA.conf"
phone_root_inside "$root/vendor/etc" "$root/productinfo" "$conf"
mkdir -p "$root/vendor/etc" "$root/productinfo"
if [ ! -e "$conf" ]; then
  {
    echo "# Factory test configuration of the simulated phone."
    echo "# Case lines: id<TAB>flag<TAB>, ids 0 to 63 in order (0: not supported)."
    unused=" 11 17 19 20 28 29 30 33 37 38 39 40 42 43 48 "
    for id in $(seq 0 63); do
      flag=1
      case "$unused" in *" $id "*) flag=0 ;; esac
      [ "$id" -ge 55 ] && flag=0
      printf '%d\t%d\t\n' "$id" "$flag"
    done
    echo "# Sensor lines: sensor<TAB>role<TAB>HAL sensor name."
    printf 'sensor\tTs\tsim-touch\n'
    printf 'sensor\tAcc\tsim accelerometer\n'
    printf 'sensor\tPxy\tsim proximity\n'
    printf 'sensor\tLux\tsim light\n'
    printf 'sensor\tHde\theadset-detect\n'
    printf 'sensor\tHdk\theadset-keyboard\n'
    printf 'sensor\tGyroscope\tsim gyroscope\n'
    printf 'sensor\tMagnetic\tsim magnetic field\n'
    printf 'sensor\tOrientation\tsim orientation\n'
    printf 'sensor\tPressure\tsim pressure\n'
    printf 'sensor\tTemperature\tsim temperature\n'
    echo "# Key lines: key<TAB>name<TAB>Linux key code."
    printf 'key\tPower\t116\n'
    printf 'key\tVolumeDown\t114\n'
    printf 'key\tVolumeUp\t115\n'
    printf 'key\tBack\t158\n'
  } > "$conf"
fi
