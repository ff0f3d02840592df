#!/usr/bin/env bash
# The output devices of the simulated phone, as sysfs nodes a good phone
# has: the vibrator, the LCD and key backlights with their maxima (255), the
# red, green and blue status LEDs and the flash control node. Programs write
# them as on the phone; every write is also recorded in host/node-writes
# (platform/README.md). Existing files are kept. The lights and vibrator
# modules (the fakes built as build/lib/hw/*.default.so, which log every
# call) go to "/vendor/lib/hw".
set -eu
. "$(dirname "$0")/../phone-root.sh"
phone_root_piece "${1:?usage: 35-output-devices.sh ROOT}"
root=$phone_root_real

node() { # PATH [VALUE]
  phone_root_inside "$(dirname "$root$1")" "$root$1"
  mkdir -p "$(dirname "$root$1")"
  [ -e "$root$1" ] || printf '%s' "${2:-}" > "$root$1"
}
node /sys/class/timed_output/vibrator/enable 0
node /sys/class/backlight/zelq_backlight/brightness 255
node /sys/class/backlight/zelq_backlight/max_brightness 255
node /sys/class/leds/keyboard-backlight/brightness 0
node /sys/class/leds/keyboard-backlight/max_brightness 255
for led in red green blue; do
  node "/sys/class/leds/$led/brightness" 0
done
node /sys/class/misc/zelq_flash/test

top=$(cd "$(dirname "$0")/../.." && pwd)
phone_root_inside "$root/vendor/lib/hw" "$root/vendor/lib/hw/"{lights,vibrator}.default.so
mkdir -p "$root/vendor/lib/hw"
for id in lights vibrator; do
  module="${PHONE_BUILD_DIR:-$top/build}/lib/hw/$id.default.so"
  if [ -e "$module" ]; then
    install -m 0644 "$module" "$root/vendor/lib/hw/$id.default.so"
  else
    echo "35-output-devices.sh: $module is not built; the phone has no $id module" >&2
  fi
done
