#!/usr/bin/env bash
# The phone-information pages' and the SIM and telephony tests' part of a
# good phone: the phase-check record in the "miscdata" partition (layout
# "ZQ15", both serial numbers, four stations that passed), the factory
# copies of the Bluetooth and Wi-Fi MAC addresses, the chip's UID node, the
# kernel version text, the release property, and the fake
# modem's answers (host/modem-script: both SIMs present, registered at once,
# the calibration and version texts). Existing files are kept, so a test or
# a user changes them before a run (sim/README.md).
set -eu
. "$(dirname "$0")/../phone-root.sh"
phone_root_piece "${1:?usage: 46-phone-info.sh ROOT}"
root=$phone_root_real

misc_dir="$root/dev/block/by-name"
uid_dir="$root/sys/class/misc/zelq_efuse_otp"
dirs=("$misc_dir" "$uid_dir" "$root/productinfo" "$root/proc" "$root/host"
  "$root/data/misc/bluedroid" "$root/data/misc/wifi")
phone_root_inside "${dirs[@]}" "$misc_dir/miscdata" "$uid_dir/uid" \
  "$root/productinfo/btmac.txt" "$root/productinfo/wifimac.txt" \
  "$root/proc/version" "$root/host/modem-script" "$root/host/properties"
mkdir -p "${dirs[@]}"

props="$root/host/properties"
for pair in ro.product.partitionpath=/dev/block/by-name/ \
  ro.build.version.release=8.1.0; do
  grep -q "^${pair%%=*}=" "$props" 2>/dev/null || echo "$pair" >> "$props"
done

# Little-endian 32-bit value as printf escapes.
le32() { printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $((($1 >> 8) & 255)) \
  $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }
# TEXT padded with NULs to WIDTH bytes.
field() { printf '%s' "$1"; head -c $(($2 - ${#1})) /dev/zero; }

misc="$misc_dir/miscdata"
if [ ! -e "$misc" ]; then
  {
    printf "$(le32 0x5A513135)"                  # "ZQ15": 492 bytes
    field SIMPHONE00000001 64                    # SN1
    field SIMPHONE00000002 64                    # SN2
    printf "$(le32 4)"                           # StationNum
    for name in CAL FT ANTENNA MMI; do field "$name" 15; done
    head -c $((15 * 16 + 48)) /dev/zero          # the other names, reserved
    printf "$(le32 0)$(le32 0)"                  # iTestSign, iItem: all passed
  } > "$misc"
fi

[ -e "$root/productinfo/btmac.txt" ] || printf '40:45:da:00:26:01' > "$root/productinfo/btmac.txt"
[ -e "$root/productinfo/wifimac.txt" ] || printf '40:45:da:00:26:02' > "$root/productinfo/wifimac.txt"
[ -e "$uid_dir/uid" ] || printf 'UID: 5A17C0DE20261226\n' > "$uid_dir/uid"
[ -e "$root/proc/version" ] ||
  echo "Linux version 4.14.133-sim (builder@sim) (gcc version 12.2.0) #1 SMP PREEMPT" > "$root/proc/version"

script="$root/host/modem-script"
if [ ! -e "$script" ]; then
  {
    echo "# The fake modem's answers (COMMAND<TAB>REPLY; sim/fake_modem/README.md)."
    printf 'AT+EUICC?\t\\r\\n+EUICC: 0\\r\\nOK\\r\\n\n'
    printf 'AT+CREG?\t\\r\\n+CREG: 2,1\\r\\nOK\\r\\n\n'
    printf 'AT+SFUN=*\t\\r\\nOK\\r\\n\n'
    printf 'AT+CGMR\t\\r\\nZELQ_MODEM_W17.40.2_P3\\r\\nOK\\r\\n\n'
    printf 'AT+SGMR=1,0,3,0\t\\r\\n+SGMR:GSM850 calibrated BIT:GSM900 calibrated BIT:DCS1800 calibrated BIT:PCS1900 calibrated \\r\\nOK\\r\\n\n'
    printf 'AT+SGMR=1,0,3,1\t\\r\\n+SGMR:BAND1 calibrated BIT:BAND2 calibrated BIT:BAND5 calibrated BIT:BAND8 calibrated \\r\\nOK\\r\\n\n'
    printf 'AT+SGMR=1,0,3,3\t\\r\\n+SGMR:LTE BAND1 calibrated BIT:LTE BAND3 calibrated BIT:LTE BAND7 calibrated BIT:LTE BAND38 calibrated \\r\\nOK\\r\\n\n'
  } > "$script"
fi
