#!/usr/bin/env bash
# The voice wake-up DSP and the NFC controller of a good phone, as the
# factory test program sees them: the DSP "/dev/rt5512" (answered by the
# device seam's model from host/devices/rt5512.conf) with its model file and
# the sound card's "micbias2 power" control; the NFC driver "/dev/sec-nfc"
# (the seam's model, host/devices/sec-nfc.conf) and the fake NFC module
# (build/lib/hw/nfc_nci.default.so) scripted by host/nfc/controller: a
# type 4 tag a second after polling starts. Existing files are kept, so a
# test's or a user's changes survive a second layout (sim/README.md).
set -eu
. "$(dirname "$0")/../phone-root.sh"
phone_root_piece "${1:?usage: 37-wakeup-nfc.sh ROOT}"
root=$phone_root_real
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${PHONE_BUILD_DIR:-$top/build}

file() { # PATH VALUE
  phone_root_inside "$(dirname "$root$1")" "$root$1"
  mkdir -p "$(dirname "$root$1")"
  [ -e "$root$1" ] || printf '%s' "$2" > "$root$1"
}

# Voice wake-up (case 46): the DSP wakes up once recognition starts.
file /dev/rt5512 ''
file /host/devices/rt5512.conf 'wake=1 stop=byte'
file /host/devices/mixer0.conf 'micbias2 power=0
'
model="$root/system/etc/dorvanta/SMicTD1.dat"
phone_root_inside "$(dirname "$model")" "$model"
mkdir -p "$(dirname "$model")"
[ -e "$model" ] || head -c 4096 /dev/zero | tr '\0' 'M' > "$model"

# NFC (case 27): a good driver and a module that sees a type 4 tag.
file /dev/sec-nfc ''
file /host/devices/sec-nfc.conf ''
file /host/nfc/controller 'open=event tag=2,4 tag_delay_ms=1000
'
so="$root/vendor/lib/hw/nfc_nci.default.so"
phone_root_inside "$(dirname "$so")" "$so"
mkdir -p "$(dirname "$so")"
if [ -e "$build/lib/hw/nfc_nci.default.so" ]; then
  install -m 0644 "$build/lib/hw/nfc_nci.default.so" "$so"
else
  echo "37-wakeup-nfc.sh: $build/lib/hw/nfc_nci.default.so is not built; the phone has no NFC module" >&2
fi
