#!/usr/bin/env bash
# The factory test program's start-up part of the simulated phone: a kernel
# command line that makes it wait for the modem ("modem=shutdown"), the
# modem properties (LTE, two SIMs), the log, cache and product-information
# folders, and the engineering module folder with the built demo module.
# Existing files are kept.
set -eu
. "$(dirname "$0")/../phone-root.sh"
phone_root_piece "${1:?usage: 40-dorvanta.sh ROOT}"
root=$phone_root_real
top=$(cd "$(dirname "$0")/../.." && pwd)

dirs=("$root/proc" "$root/data/vorlog" "$root/cache" "$root/productinfo" "$root/dev"
  "$root/vendor/lib/npidevice")
phone_root_inside "${dirs[@]}" "$root/proc/cmdline" "$root/host/properties" \
  "$root/vendor/lib/npidevice/libnpi_demo.so"
mkdir -p "${dirs[@]}"
chmod 0755 "$root/vendor/lib/npidevice"
[ -e "$root/proc/cmdline" ] || \
  echo "console=ttyS1,115200n8 androidboot.hardware=sim modem=shutdown" > "$root/proc/cmdline"

props="$root/host/properties"
for pair in persist.modem.l.enable=1 ro.modem.l.count=2; do
  grep -q "^${pair%%=*}=" "$props" 2>/dev/null || echo "$pair" >> "$props"
done

module="${PHONE_BUILD_DIR:-$top/build}/lib/npidevice/libnpi_demo.so"
if [ -e "$module" ]; then
  install -m 0644 "$module" "$root/vendor/lib/npidevice/libnpi_demo.so"
else
  echo "40-dorvanta.sh: $module is not built; the module folder stays empty" >&2
fi
