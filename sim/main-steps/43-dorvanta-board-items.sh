#!/usr/bin/env bash
# dorvanta's items that judge by themselves while the operator's wait runs
# (sim/dorvanta/board-items.steps): charging, the FM radio, the voice
# wake-up test (its prompt and its verdict), NFC and the fingerprint
# prompt, with a screenshot of each. Checks the verdicts in the whole-phone
# result file.
set -eu
top=${1:?usage: 43-dorvanta-board-items.sh TOPDIR}
. "$(dirname "$0")/say.bash"
. "$top/sim/phone-root.sh"
phone_root_check
timeout 300 bash "$top/sim/dorvanta/run-dorvanta.sh" "$top" --script "$top/sim/dorvanta/board-items.steps"

fail() { echo "dorvanta board items: $*" >&2; exit 1; }
results="$PHONE_ROOT/productinfo/wholephonetest.txt"
# Record i is 4 bytes at 4 * i; its last byte is the result (1 pass).
for id in 16 18 46 27 41; do
  r=$(od -An -tu1 -j $((4 * id + 3)) -N1 "$results" | tr -d ' ')
  [ "$r" = 1 ] || fail "case $id is not passed in $results (result $r)"
done
for s in charging-test fm-test soundtrigger-prompt soundtrigger-test nfc-test \
  fingerprint-prompt; do
  [ -s "$PHONE_ROOT/host/screenshots/dorvanta/$s.png" ] || fail "no screenshot $s.png"
done
say "board items:   cases 16 18 46 27 41 passed, a screenshot of each in $PHONE_ROOT/host/screenshots/dorvanta/"
