#!/usr/bin/env bash
# Runs the factory test program on the simulated phone at $PHONE_ROOT:
#   run-dorvanta.sh TOPDIR [--script FILE | --interactive]
# Lays out the phone, starts the fake modem with its daemons' sockets
# (build/bin/fake_modem), the input devices (build/bin/phone-input) and the
# Wi-Fi supplicant (build/bin/fake_wpa_supplicant), then dorvanta itself,
# and drives it:
# - a script (default: main-run.steps beside this file) of lines
#     key CODE [last] | touch X Y | shot NAME | expect-exit | wait | sync
#     put FILE [TEXT] | remove FILE | wait-count FILE N TEXT
#   where each key (unless "last") or touch waits until the program waits
#   for a key again, "wait" waits for that alone, "sync" for a wait that
#   begins after it (the waits before it forgotten), "put" and "remove" make and
#   remove a file under the root (FILE relative to it: the fakes' controls)
#   and "wait-count" waits until FILE holds N lines containing TEXT;
# - --interactive: keys typed on the terminal (u volume up, d volume down,
#   p power, b back, q quit); each new screen is written as a PNG.
# Outputs: $PHONE_ROOT/host/screenshots/dorvanta/*.png, the result files in
# $PHONE_ROOT/productinfo, the journal $PHONE_ROOT/host/journal, the modem's
# journal $PHONE_ROOT/host/modem-journal and dorvanta's log
# $PHONE_ROOT/host/dorvanta.stderr.
set -eu
top=$(cd "${1:?usage: run-dorvanta.sh TOPDIR [--script FILE | --interactive]}" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../phone-root.sh"
mode=script
steps="$here/main-run.steps"
case "${1:-}" in
  --interactive) mode=interactive ;;
  --script) steps=${2:?--script needs a file} ;;
  "") ;;
  *) echo "run-dorvanta.sh: unknown option $1" >&2; exit 2 ;;
esac
phone_root_check
bin="${PHONE_BUILD_DIR:-$top/build}/bin"
for tool in dorvanta fake_modem phone-input phone-screenshot; do
  [ -x "$bin/$tool" ] || { echo "run-dorvanta.sh: $bin/$tool is not built" >&2; exit 1; }
done
# Long waits of the program (20 s key waits, modem time-outs) run 20 times faster.
export PHONE_TIME_SCALE=${PHONE_TIME_SCALE:-0.05}
# The storage folder the memory-card test writes its test file into, as
# the phone's environment names it (a phone path, under the root here).
export EXTERNAL_STORAGE=${EXTERNAL_STORAGE:-/storage/sdcard0}

bash "$top/sim/lay-out-phone.sh" "$PHONE_ROOT"
host="$phone_root_real/host"
shots="$host/screenshots/dorvanta"
phone_root_inside "$shots" "$host/fake_modem.ready" "$host/dorvanta.key-waits" \
  "$host/fake_modem.out" "$host/phone-input.out" "$host/dorvanta.stderr" \
  "$host/wifi/supplicant.ready" "$host/fake_wpa_supplicant.out"
mkdir -p "$shots"
rm -f "$host/fake_modem.ready" "$host/dorvanta.key-waits"

# The helpers read their commands from pipes; closing a pipe ends its helper.
work=$(mktemp -d /tmp/dorvanta-run.XXXXXX)
mkfifo "$work/modem" "$work/input"
modem_pid="" input_pid="" dorvanta_pid="" supplicant_pid=""
stop_supplicant() {
  if [ -n "$supplicant_pid" ]; then
    kill "$supplicant_pid" 2>/dev/null || true   # our own child only
    wait "$supplicant_pid" 2>/dev/null || true
    supplicant_pid=""
  fi
}
finish() {
  exec 7>&- 8>&- 2>/dev/null || true
  if [ -n "$dorvanta_pid" ] && kill -0 "$dorvanta_pid" 2>/dev/null; then
    kill "$dorvanta_pid" 2>/dev/null || true   # our own child only
  fi
  stop_supplicant
  for pid in $input_pid $modem_pid; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap finish EXIT

# The modem answers from the phone's script (layout.d/46-phone-info.sh) when
# there is one.
modem_script=()
[ -f "$host/modem-script" ] && modem_script=(--script "$host/modem-script")
"$bin/fake_modem" --family lte --bounce 1 --alive "Modem " --alive "Alive" "${modem_script[@]}" <"$work/modem" >"$host/fake_modem.out" 2>&1 &
modem_pid=$!
exec 7>"$work/modem"
"$bin/phone-input" <"$work/input" >"$host/phone-input.out" 2>&1 7>&- &
input_pid=$!
exec 8>"$work/input"

wait_for_file() { # FILE SECONDS
  local n=0
  until [ -s "$1" ]; do
    n=$((n + 1)); [ "$n" -le $(($2 * 20)) ] || { echo "run-dorvanta.sh: no $1" >&2; return 1; }
    sleep 0.05
  done
}
wait_for_file "$host/fake_modem.ready" 10

# The supplicant answers on the control socket the Wi-Fi test connects to.
if [ -x "$bin/fake_wpa_supplicant" ]; then
  rm -f "$host/wifi/supplicant.ready"
  "$bin/fake_wpa_supplicant" >"$host/fake_wpa_supplicant.out" 2>&1 7>&- 8>&- &
  supplicant_pid=$!
  wait_for_file "$host/wifi/supplicant.ready" 10
fi

# The helpers' pipes stay with this script alone, so closing them ends them.
"$bin/dorvanta" 2>"$host/dorvanta.stderr" 7>&- 8>&- &
dorvanta_pid=$!

waits() { local n; n=$(cat "$host/dorvanta.key-waits" 2>/dev/null) || n=0; echo "${n:-0}"; }
last_wait=0
# Waits until dorvanta waits for a key again after the last one.
wait_idle() {
  local n=0 now
  while :; do
    now=$(waits)
    [ "$now" -gt "$last_wait" ] && { last_wait=$now; return 0; }
    kill -0 "$dorvanta_pid" 2>/dev/null || { echo "run-dorvanta.sh: dorvanta ended" >&2; return 1; }
    n=$((n + 1)); [ "$n" -le 600 ] || { echo "run-dorvanta.sh: dorvanta does not wait for a key" >&2; return 1; }
    sleep 0.05
  done
}
shot() { "$bin/phone-screenshot" "$shots/$1.png" >/dev/null && echo "screenshot:    $shots/$1.png"; }
# A file named by a steps line, relative to the root and staying under it.
root_file() {
  case "$1" in
    ""|/*|*..*) echo "run-dorvanta.sh: bad file $1 (relative to the root, no ..)" >&2; return 1 ;;
  esac
  phone_root_inside "$phone_root_real/$1" "$(dirname "$phone_root_real/$1")"
  echo "$phone_root_real/$1"
}
# Waits until FILE holds N lines containing TEXT.
wait_count() {
  local file n=0 seen
  file=$(root_file "$1") || return 1
  while :; do
    seen=$(grep -cF -- "$3" "$file" 2>/dev/null) || true
    [ "${seen:-0}" -lt "$2" ] || break
    kill -0 "$dorvanta_pid" 2>/dev/null || { echo "run-dorvanta.sh: dorvanta ended" >&2; return 1; }
    n=$((n + 1)); [ "$n" -le 600 ] || { echo "run-dorvanta.sh: $1 never held $2 lines with $3" >&2; return 1; }
    sleep 0.05
  done
}
press() { echo "key $1" >&8; }
touch_at() { echo "touch $1 $2" >&8; echo "lift" >&8; }
wait_idle
if [ "$mode" = interactive ]; then
  frame=0
  shot "frame-$frame"
  echo "keys: u volume up (select), d volume down (next row), p power (back), b back, q quit"
  while IFS= read -r -n1 k; do
    case "$k" in
      u) press 115 ;; d) press 114 ;; p) press 116 ;; b) press 158 ;; q) break ;; *) continue ;;
    esac
    wait_idle || break
    frame=$((frame + 1))
    shot "frame-$frame"
  done
else
  while read -r verb a b; do
    case "$verb" in
      ""|"#"*) ;;
      key) press "$a"; [ "${b:-}" = "last" ] || wait_idle ;;
      touch) touch_at "$a" "$b"; wait_idle ;;
      shot) shot "$a" ;;
      wait) wait_idle ;;
      sync) last_wait=$(waits); wait_idle ;;
      put) f=$(root_file "$a"); mkdir -p "$(dirname "$f")"; printf '%s' "${b:-}" > "$f" ;;
      remove) f=$(root_file "$a"); rm -f "$f" ;;
      wait-count) wait_count "$a" "${b%% *}" "${b#* }" ;;
      expect-exit)
        n=0
        while kill -0 "$dorvanta_pid" 2>/dev/null; do
          n=$((n + 1)); [ "$n" -le 600 ] || { echo "run-dorvanta.sh: dorvanta did not end" >&2; exit 1; }
          sleep 0.05
        done
        wait "$dorvanta_pid"; status=$?
        dorvanta_pid=""
        echo "dorvanta ended by itself (exit $status)"
        ;;
      *) echo "run-dorvanta.sh: bad step: $verb" >&2; exit 1 ;;
    esac
  done <"$steps"
fi

if [ -n "$dorvanta_pid" ] && kill -0 "$dorvanta_pid" 2>/dev/null; then
  echo "ending dorvanta (pid $dorvanta_pid)"
  kill "$dorvanta_pid" 2>/dev/null || true   # our own child only
  wait "$dorvanta_pid" 2>/dev/null || true
  dorvanta_pid=""
fi
exec 7>&- 8>&-
stop_supplicant
wait "$modem_pid" 2>/dev/null || true
wait "$input_pid" 2>/dev/null || true
modem_pid="" input_pid=""
echo "results:       $PHONE_ROOT/productinfo/PCBAtest.txt, $PHONE_ROOT/productinfo/wholephonetest.txt"
echo "modem journal: $host/modem-journal"
echo "dorvanta log:  $host/dorvanta.stderr"
