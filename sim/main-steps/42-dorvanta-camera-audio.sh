#!/usr/bin/env bash
# dorvanta's camera and audio items on the simulated phone
# (sim/dorvanta/camera-audio-items.steps): a screenshot of each item's
# screen (the camera previews show the simulated library's test pattern
# turned to the screen), each passed by the operator's key. Checks the
# verdicts in the whole-phone result file.
set -eu
top=${1:?usage: 42-dorvanta-camera-audio.sh TOPDIR}
: "${PHONE_ROOT:?PHONE_ROOT must be set}"
timeout 300 bash "$top/sim/dorvanta/run-dorvanta.sh" "$top" --script "$top/sim/dorvanta/camera-audio-items.steps"

fail() { echo "dorvanta camera and audio items: $*" >&2; exit 1; }
results="$PHONE_ROOT/productinfo/wholephonetest.txt"
# Record i is 4 bytes at 4 * i; its last byte is the result (1 pass).
for id in 6 49 7 8 50 9 10 12 13; do
  r=$(od -An -tu1 -j $((4 * id + 3)) -N1 "$results" | tr -d ' ')
  [ "$r" = 1 ] || fail "case $id is not passed in $results (result $r)"
done
for s in front-camera-test front-aux-camera-test back-camera-test rear-aux-camera-test \
  main-loopback-test secondary-loopback-test receiver-test headset-test; do
  [ -s "$PHONE_ROOT/host/screenshots/dorvanta/$s.png" ] || fail "no screenshot $s.png"
done
echo "camera, audio:  cases 6, 49, 7, 8, 50, 9, 10, 12, 13 passed; screenshots $PHONE_ROOT/host/screenshots/dorvanta/*-test.png"
