#!/usr/bin/env bash
# The board-level devices of the simulated phone as a good phone shows them
# to the factory test program and the auto-test server: a type C OTG
# controller in host role with a USB disk of 7680 MB in it; a good battery
# at 30.0 degrees charging from USB at 500 mA; a headset in the jack;
# a 7580 MB memory card and a 3.64 GB eMMC. Existing files are kept, so a user's or a
# test's changes survive a second layout.
set -eu
. "$(dirname "$0")/../phone-root.sh"
phone_root_piece "${1:?usage: 36-board-devices.sh ROOT}"
root=$phone_root_real

node() { # PATH [VALUE]
  phone_root_inside "$(dirname "$root$1")" "$root$1"
  mkdir -p "$(dirname "$root$1")"
  [ -e "$root$1" ] || printf '%s' "${2:-}" > "$root$1"
}

# OTG (case 25): type C, host role, a USB disk.
node /sys/class/dual_role_usb/zelq_dual_role_usb/device/bbat_typec_ctrl enable
node /sys/class/dual_role_usb/zelq_dual_role_usb/data_role host
node /sys/block/sda/size 15728640
# The auto-test server's OTG nodes: supported, the ID pin low (host role).
node /sys/bus/platform/drivers/dwc_otg/is_support_otg 1
node /sys/devices/20200000.usb/host_enable enabled
node /sys/devices/20200000.usb/otg_status low
node /sys/devices/20200000.usb/vbus_control on

# Charging (case 16): battery and USB charger.
ps=/sys/class/power_supply
node $ps/battery/health Good
node $ps/usb/online 1
node $ps/ac/online 0
node $ps/battery/real_time_voltage 3800
node $ps/battery/charger_voltage 5000
node $ps/battery/real_time_current 500
node $ps/zelqfgu/fgu_current 100
node $ps/battery/stop_charge 0
node $ps/battery/temp 300

# Memory card (case 14) and eMMC (case 45). The card is a plain file; its
# mount is only recorded, so the test file goes into the storage folder
# named by EXTERNAL_STORAGE (sim/dorvanta/run-dorvanta.sh: /storage/sdcard0).
node /dev/block/mmcblk1p1
node /sys/block/mmcblk1/size 15523840
node /sys/block/mmcblk0/size 7634944
phone_root_inside "$root/storage/sdcard0"
mkdir -p "$root/storage/sdcard0"

# Fingerprint (case 41): the fake factory library of sim/fingerprint.
top=$(cd "$(dirname "$0")/../.." && pwd)
lib="${PHONE_BUILD_DIR:-$top/build}/lib/fingerprint/full/libfactorylib.so"
phone_root_inside "$root/vendor/lib" "$root/vendor/lib/libfactorylib.so"
mkdir -p "$root/vendor/lib"
if [ -e "$lib" ]; then
  [ -e "$root/vendor/lib/libfactorylib.so" ] ||
    install -m 0644 "$lib" "$root/vendor/lib/libfactorylib.so"
else
  echo "36-board-devices.sh: $lib is not built; the fingerprint test will fail" >&2
fi

# FM radio (case 18): a headset in the jack and a receiver that finds a
# station at 101.2 MHz at -60 dBm (platform/devices/README.md).
node /sys/class/switch/h2w/state 1
node /sys/kernel/headset/state 1
node /dev/fm
node /host/devices/fm.conf "stations=1012 strength=60"
