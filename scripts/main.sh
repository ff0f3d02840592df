#!/usr/bin/env bash
# The main job: lays out a fresh simulated phone under a temporary PHONE_ROOT,
# runs every deliverable that has been built on it, and says what it did and
# where its outputs are.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Sanitize >/dev/null
cmake --build build -j "$(nproc)" >/dev/null

export PHONE_ROOT=${PHONE_ROOT:-$(mktemp -d /tmp/phone-root.XXXXXX)}
bash sim/lay-out-phone.sh "$PHONE_ROOT"
echo "simulated phone laid out at $PHONE_ROOT"

for step in sim/main-steps/*.sh; do
  [ -e "$step" ] || continue
  echo "== $(basename "$step" .sh)"
  bash "$step" "$top"
done

echo
echo "phone root:    $PHONE_ROOT"
echo "properties:    $PHONE_ROOT/host/properties"
echo "journal:       $PHONE_ROOT/host/journal"
