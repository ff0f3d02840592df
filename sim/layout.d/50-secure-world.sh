#!/usr/bin/env bash
# Lays out the simulated secure world's devices under ROOT: a fresh chip in
# its manufacture life-cycle state, an unprogrammed RPMB key and a
# hardware-key service with its RPMB key slot. Existing files are kept.
# Formats: see sim/trusted-apps/README.md.
set -eu
. "$(dirname "$0")/../phone-root.sh"
phone_root_piece "${1:?usage: 50-secure-world.sh ROOT}"
root=$phone_root_real
slot="$root/dev/hwkey/slots/com.android.trusty.storage_auth.rpmb"
dirs=("$root/dev/trusty" "$root/dev/efuse" "$root/dev/rpmb" "$root/dev/hwkey/slots"
  "$root/host/secure-world")
phone_root_inside "${dirs[@]}" "$root/dev/efuse/lcs" "$root/dev/efuse/rotpk_source" \
  "$root/dev/rpmb/key_programmed" "$slot"
mkdir -p "${dirs[@]}"
[ -e "$root/dev/efuse/lcs" ] || echo 0 > "$root/dev/efuse/lcs"
if [ ! -e "$root/dev/efuse/rotpk_source" ]; then
  head -c 32 /dev/urandom > "$root/dev/efuse/rotpk_source"
fi
[ -e "$root/dev/rpmb/key_programmed" ] || echo 0 > "$root/dev/rpmb/key_programmed"
if [ ! -e "$slot" ]; then
  (umask 077 && head -c 32 /dev/urandom > "$slot")
fi
