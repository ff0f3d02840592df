#!/usr/bin/env bash
# The radios of a good phone: the Bluetooth and GPS modules (the fake
# modules built as build/lib/hw/*.default.so) in "/vendor/lib/hw", the
# devices, satellites and access points they and the fake supplicant report
# (host/bluetooth, host/gps, host/wifi), the supplicant's configuration
# template and folders, and the power library's wake-lock nodes. Existing
# files are kept, so a test or a user can change them (sim/README.md).
set -eu
. "$(dirname "$0")/../phone-root.sh"
phone_root_piece "${1:?usage: 45-radios.sh ROOT}"
root=$phone_root_real
top=$(cd "$(dirname "$0")/../.." && pwd)

dirs=("$root/vendor/lib/hw" "$root/vendor/etc/wifi" "$root/data/misc/wifi"
  "$root/data/system/wpa_supplicant" "$root/data/misc/bluedroid" "$root/data/gps/log"
  "$root/sys/power" "$root/host/bluetooth" "$root/host/gps" "$root/host/wifi")
phone_root_inside "${dirs[@]}" "$root/vendor/lib/hw/"{bluetooth,gps}.default.so \
  "$root/sys/power/"{wake_lock,wake_unlock} "$root/vendor/etc/wifi/wpa_supplicant.conf" \
  "$root/host/bluetooth/"{devices,adapter} "$root/host/gps/satellites" \
  "$root/host/wifi/"{capability,scan_results}
mkdir -p "${dirs[@]}"
chmod 0770 "$root/data/misc/wifi"

for id in bluetooth gps; do
  module="$top/build/lib/hw/$id.default.so"
  if [ -e "$module" ]; then
    install -m 0644 "$module" "$root/vendor/lib/hw/$id.default.so"
  else
    echo "45-radios.sh: $module is not built; the phone has no $id module" >&2
  fi
done

for node in wake_lock wake_unlock; do
  [ -e "$root/sys/power/$node" ] || : > "$root/sys/power/$node"
done

template="$root/vendor/etc/wifi/wpa_supplicant.conf"
if [ ! -e "$template" ]; then
  cat > "$template" <<'CONF'
ctrl_interface=/data/misc/wifi/sockets
update_config=1
p2p_disabled=1
CONF
fi

# Bluetooth: the devices in range ("ADDRESS<TAB>name[<TAB>signal strength]")
# and the adapter.
if [ ! -e "$root/host/bluetooth/devices" ]; then
  printf '40:4E:36:5A:10:21\tfactory-headset\t-60\n40:4E:36:5A:10:22\tline-7 speaker\n40:4E:36:5A:10:23\toperator phone\n' \
    > "$root/host/bluetooth/devices"
fi
if [ ! -e "$root/host/bluetooth/adapter" ]; then
  printf 'enable_status=0\nreports_on=1\nreports_off=1\nhonours_cancel=1\n' \
    > "$root/host/bluetooth/adapter"
fi

# GPS: one satellite a line, its carrier-to-noise density in dB-Hz.
if [ ! -e "$root/host/gps/satellites" ]; then
  printf '41.0\n38.5\n36.0\n33.0\n29.5\n24.0\n' > "$root/host/gps/satellites"
fi

# Wi-Fi: the supplicant's replies to the capability query and to SCAN_RESULTS.
if [ ! -e "$root/host/wifi/capability" ]; then
  printf 'Mode[G] Channels: 1 2 3 4 5 6 7 8 9 10 11 12 13\nMode[A] Channels: 36 40 44 48 149 153 157 161 165\n' \
    > "$root/host/wifi/capability"
fi
if [ ! -e "$root/host/wifi/scan_results" ]; then
  {
    printf 'bssid / frequency / signal level / flags / ssid\n'
    printf 'a0:63:91:2c:11:01\t2412\t-41\t[WPA2-PSK-CCMP][ESS]\tfactory-line-2g\n'
    printf 'a0:63:91:2c:11:02\t5180\t-52\t[WPA2-PSK-CCMP][ESS]\tfactory-line-5g\n'
    printf 'f4:f2:6d:08:3a:7c\t2437\t-67\t[ESS]\tguest\n'
  } > "$root/host/wifi/scan_results"
fi
