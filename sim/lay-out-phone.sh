#!/usr/bin/env bash
# Lays out a simulated phone root: lay-out-phone.sh ROOT
# The base layout (the host folder, the property file, the usual top-level
# folders) is made here; each component adds its own part as a script in
# layout.d/ (run in name order with the root as argument). Existing files are
# kept, so laying out twice is harmless.
set -eu
root=${1:?usage: lay-out-phone.sh ROOT}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$root"
root=$(cd "$root" && pwd)

mkdir -p "$root/host" "$root/system/bin" "$root/system/lib" "$root/system/etc" \
  "$root/vendor/etc" "$root/vendor/lib" "$root/data" "$root/dev" "$root/proc" \
  "$root/sys" "$root/productinfo" "$root/cache"
touch "$root/host/journal"
if [ ! -e "$root/host/properties" ]; then
  cat > "$root/host/properties" <<'PROPS'
ro.build.type=userdebug
ro.product.model=simulated
PROPS
fi

for piece in "$here"/layout.d/*.sh; do
  [ -e "$piece" ] || continue
  bash "$piece" "$root"
done
