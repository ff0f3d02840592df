#!/usr/bin/env bash
# Whole-program run: lays out a phone, runs the display demo on its ADF
# display and then on its framebuffer, and checks that phone-screenshot
# writes the same picture as the demo did.
set -eu
bin=${1:?usage: demo_run_test.sh BINDIR TOPDIR}
top=${2:?}
root=$(mktemp -d "${TMPDIR:-/tmp}/phone-demo-test.XXXXXX")
trap 'rm -rf "$root"' EXIT
bash "$top/sim/lay-out-phone.sh" "$root"
export PHONE_ROOT=$root

for display in adf fb; do
  [ "$display" = fb ] && rm "$root/dev/adf0"
  "$bin/phone-display-demo" "$root/demo-$display.png" > "$root/demo.out"
  grep -q '^display demo: 720 x 1280' "$root/demo.out"
  "$bin/phone-screenshot" "$root/shot-$display.png" > /dev/null
  head -c 8 "$root/shot-$display.png" | od -An -tx1 | grep -q '89 50 4e 47 0d 0a 1a 0a'
  cmp "$root/demo-$display.png" "$root/shot-$display.png"
  grep -q "$([ "$display" = adf ] && echo 'node=/host/devices/adf0-interface0-buffer0' || echo 'node=/dev/graphics/fb0')" \
    "$root/host/devices/display"
done
cmp "$root/demo-adf.png" "$root/demo-fb.png"  # the same picture on either display
if "$bin/phone-screenshot" 2>/dev/null; then exit 1; fi  # no output named
echo "demo run ok"
