#!/usr/bin/env bash
# The main job: lays out a fresh simulated phone under a temporary PHONE_ROOT,
# runs every deliverable that has been built on it, and says what it did and
# where its outputs are.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
bash scripts/install-deps.sh
log=$(mktemp /tmp/phone-build.XXXXXX.log)
echo "building (log: $log)"
if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=Sanitize && cmake --build build -j "$(nproc)"; } >"$log" 2>&1; then
  tail -n 30 "$log"
  echo "build failed; see $log" >&2
  exit 1
fi

export PHONE_ROOT=${PHONE_ROOT:-$(mktemp -d /tmp/phone-root.XXXXXX)}
bash sim/lay-out-phone.sh "$PHONE_ROOT"
echo "simulated phone laid out at $PHONE_ROOT"

ran=0
for step in sim/main-steps/*.sh; do
  [ -e "$step" ] || continue
  echo
  echo "== $(basename "$step" .sh)"
  bash "$step" "$top"
  ran=$((ran + 1))
done
[ "$ran" -gt 0 ] || echo "no deliverable has a step on the simulated phone yet"

echo
echo "phone root:    $PHONE_ROOT"
echo "properties:    $PHONE_ROOT/host/properties"
echo "journal:       $PHONE_ROOT/host/journal"
