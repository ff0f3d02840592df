#!/usr/bin/env bash
# Display: draws the demo screen through the shared graphics modules on the
# simulated ADF display and says where its screenshot is.
set -eu
top=$1
"$top/build/bin/phone-display-demo" | grep '^display demo:' || {
  echo "display demo failed" >&2; exit 1; }
echo "screenshot:    $PHONE_ROOT/host/screenshots/display-demo.png"
echo "(build/bin/phone-screenshot OUT.png writes the frame on display at any time)"
