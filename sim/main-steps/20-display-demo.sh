#!/usr/bin/env bash
# Display: draws the demo screen through the shared graphics modules on the
# simulated ADF display and says where its screenshot is.
set -eu
top=${1:?usage: 20-display-demo.sh TOPDIR}
. "$(dirname "$0")/say.bash"
. "$top/sim/phone-root.sh"
phone_root_check
out=$("${PHONE_BUILD_DIR:-$top/build}/bin/phone-display-demo") || { echo "display demo failed" >&2; exit 1; }
echo "$out"
size=$(echo "$out" | sed -n 's/^display demo: \([0-9]* x [0-9]*\),.*/\1/p')
say "screenshot:    $PHONE_ROOT/host/screenshots/display-demo.png ($size)"
say "(build/bin/phone-screenshot OUT.png writes the frame on display at any time)"
