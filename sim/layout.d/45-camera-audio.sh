#!/usr/bin/env bash
# The camera and audio items' part of the simulated phone: the camera
# library of the board "simboard" (ro.board.platform), the audio module in
# the engineering module folder, the audio HAL's control pipe (a FIFO
# nobody reads: writes find no reader and the operator still judges) and a
# headset plugged in with microphone. Existing files are kept.
set -eu
root=${1:?usage: 45-camera-audio.sh ROOT}
top=$(cd "$(dirname "$0")/../.." && pwd)

mkdir -p "$root/vendor/lib/hw" "$root/vendor/lib/npidevice" "$root/dev/pipe" \
  "$root/data/local/media" "$root/host"
props="$root/host/properties"
grep -q '^ro.board.platform=' "$props" 2>/dev/null || echo "ro.board.platform=simboard" >> "$props"

install_built() {
  local built=$1 as=$2
  if [ -e "$built" ]; then
    install -m 0644 "$built" "$as"
  else
    echo "45-camera-audio.sh: $built is not built; $as stays missing" >&2
  fi
}
install_built "$top/build/lib/hw/fake_camera.so" "$root/vendor/lib/hw/camera.simboard.so"
install_built "$top/build/lib/npidevice/libnpi_audio.so" "$root/vendor/lib/npidevice/libnpi_audio.so"

[ -e "$root/dev/pipe/mmi.audio.ctrl" ] || mkfifo -m 0600 "$root/dev/pipe/mmi.audio.ctrl"
[ -e "$root/host/headset-type" ] || echo 1 > "$root/host/headset-type"
