#!/usr/bin/env bash
# The simulated part of the README's main job: main-job.sh TOPDIR
# Lays out a fresh phone root in a new temporary folder (whatever PHONE_ROOT
# says: a root the user made is never touched), runs every step of
# main-steps/ on it in name order, and shows each step's summary (the lines it
# says, see main-steps/say.bash); everything else a step prints goes to its
# log, $PHONE_ROOT/host/main-job/<step>.log. Exit 1 when a step failed.
set -eu
top=$(cd "${1:?usage: main-job.sh TOPDIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

PHONE_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/phone-root.XXXXXX")
export PHONE_ROOT
logs="$PHONE_ROOT/host/main-job"
if ! layout=$(bash "$here/lay-out-phone.sh" "$PHONE_ROOT" 2>&1); then
  echo "$layout" >&2
  echo "main job: the phone could not be laid out at $PHONE_ROOT" >&2
  exit 1
fi
mkdir -p "$logs"
echo "$layout" > "$logs/layout.log"
echo "simulated phone laid out at $PHONE_ROOT (step logs: $logs/)"

ran=0 failed=0
for step in "$here"/main-steps/*.sh; do
  [ -e "$step" ] || continue
  name=$(basename "$step" .sh)
  log="$logs/$name.log"
  summary="$logs/$name.summary"
  echo
  if bash "$step" "$top" 3>"$summary" >"$log" 2>&1; then
    echo "== $name: ok (log: $log)"
    sed 's/^/   /' "$summary"
  else
    status=$?
    failed=$((failed + 1))
    echo "== $name: FAILED (exit $status); its last lines:"
    sed 's/^/   /' "$summary"
    tail -n 15 "$log" | cut -c1-160 | sed 's/^/   | /'
    echo "   full log: $log"
  fi
  ran=$((ran + 1))
done
[ "$ran" -gt 0 ] || echo "no deliverable has a step on the simulated phone yet"

echo
echo "phone root:    $PHONE_ROOT"
echo "properties:    $PHONE_ROOT/host/properties"
echo "journal:       $PHONE_ROOT/host/journal"
echo "step logs:     $logs/"
[ "$failed" -eq 0 ] || { echo "$failed step(s) failed" >&2; exit 1; }
