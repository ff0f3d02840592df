#!/usr/bin/env bash
# The camera and audio items' part of the simulated phone: the camera
# library of the board "simboard" (ro.board.platform), the audio module in
# the engineering module folder, the audio HAL's control pipe (a FIFO
# nobody reads: writes find no reader and the operator still judges) and a
# headset plugged in with microphone. Existing files are kept; the built
# libraries are installed again.
set -eu
. "$(dirname "$0")/../phone-root.sh"
phone_root_piece "${1:?usage: 45-camera-audio.sh ROOT}"
root=$phone_root_real
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${PHONE_BUILD_DIR:-$top/build}

dirs=("$root/vendor/lib/hw" "$root/vendor/lib/npidevice" "$root/dev/pipe"
  "$root/data/local/media" "$root/host")
camera="$root/vendor/lib/hw/camera.simboard.so"
module="$root/vendor/lib/npidevice/libnpi_audio.so"
pipe="$root/dev/pipe/mmi.audio.ctrl"
phone_root_inside "${dirs[@]}" "$root/host/properties" "$camera" "$module" "$pipe" \
  "$root/host/headset-type"
mkdir -p "${dirs[@]}"
props="$root/host/properties"
grep -q '^ro.board.platform=' "$props" 2>/dev/null || echo "ro.board.platform=simboard" >> "$props"

install_built() {
  if [ -e "$1" ]; then
    install -m 0644 "$1" "$2"
  else
    echo "45-camera-audio.sh: $1 is not built; $2 stays missing" >&2
  fi
}
install_built "$build/lib/hw/fake_camera.so" "$camera"
install_built "$build/lib/npidevice/libnpi_audio.so" "$module"

[ -e "$pipe" ] || mkfifo -m 0600 "$pipe"
[ -e "$root/host/headset-type" ] || echo 1 > "$root/host/headset-type"
