#!/usr/bin/env bash
# Lays out a simulated phone root: lay-out-phone.sh [ROOT] (default
# $PHONE_ROOT; an absolute path).
# Only this script makes a phone root, and only in a folder that does not
# exist or is empty: it writes the marker host/phone-root first, which every
# other tool checks (sim/phone-root.sh). On a root it made before it lays
# out again and keeps existing files, so laying out twice is harmless;
# any other folder is refused (exit 2) and nothing is written.
# The base layout (the host folder, the property file, the usual top-level
# folders) is made here; each component adds its own part as a script in
# layout.d/ (run in name order with the root as argument).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/phone-root.sh"

[ $# -le 1 ] || phone_root_refuse "usage: sim/lay-out-phone.sh [ROOT]"
root=${1:-${PHONE_ROOT:-}}
[ -n "$root" ] || phone_root_refuse "usage: sim/lay-out-phone.sh [ROOT]" \
  "(ROOT, or PHONE_ROOT, names the folder to lay out)"
case "$root" in
  /*) ;;
  *) phone_root_refuse "$root is a relative path; give the absolute path of" \
       "the folder to lay out" ;;
esac

if [ -e "$root" ] || [ -L "$root" ]; then
  phone_root_check_folder "$root"
  if [ ! -f "$phone_root_real/$phone_root_marker" ] &&
    [ -n "$(ls -A "$phone_root_real")" ]; then
    phone_root_refuse "$root is not empty and is no phone root; a phone is" \
      "laid out only in a folder that does not exist or is empty"
  fi
else
  mkdir -p "$root"
  phone_root_check_folder "$root"
fi
root=$phone_root_real
if [ ! -e "$root/$phone_root_marker" ]; then
  mkdir -p "$root/host"
  echo "simulated phone root, laid out by sim/lay-out-phone.sh" > "$root/$phone_root_marker"
fi
PHONE_ROOT=$root
phone_root_check

dirs=(host system/bin system/lib system/etc vendor/etc vendor/lib data dev proc sys productinfo cache)
for d in "${dirs[@]}"; do phone_root_inside "$root/$d"; done
for d in "${dirs[@]}"; do mkdir -p "$root/$d"; done
phone_root_inside "$root/host/journal" "$root/host/properties"
[ -e "$root/host/journal" ] || : > "$root/host/journal"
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
