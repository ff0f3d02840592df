#!/usr/bin/env bash
# Display part of the simulated phone: FreeType and the CJK font where the
# factory program loads them, an ADF display device (720 x 1280, two
# buffers, tried first) and a framebuffer (two pages) for the fall-back.
# Existing files are kept. The formats are those of platform/devices/README.md.
set -eu
. "$(dirname "$0")/../phone-root.sh"
phone_root_piece "${1:?usage: 20-display.sh ROOT}"
root=$phone_root_real

find_first() {
  for f in "$@"; do
    if [ -e "$f" ]; then echo "$f"; return 0; fi
  done
  return 1
}

arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)
freetype=$(find_first "/usr/lib/$arch/libfreetype.so.6" /usr/lib/libfreetype.so.6) || {
  echo "20-display.sh: libfreetype.so.6 not found (Debian package libfreetype6)" >&2; exit 1; }
font=$(find_first /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc) || {
  echo "20-display.sh: NotoSansCJK-Regular.ttc not found (Debian package fonts-noto-cjk)" >&2; exit 1; }

dirs=("$root/system/lib" "$root/system/fonts" "$root/dev/graphics" "$root/dev/input"
  "$root/host/devices")
phone_root_inside "${dirs[@]}"
mkdir -p "${dirs[@]}"
# Read-only links to the host's FreeType and font: the programs only read them.
phone_root_link "$freetype" "$root/system/lib/libft2.so"
phone_root_link "$font" "$root/system/fonts/NotoSansCJK-Regular.ttc"

width=720 height=1280
phone_root_inside "$root/host/devices/adf0.conf" "$root/host/devices/fb0.conf" \
  "$root/dev/adf0" "$root/dev/adf-interface0.0" "$root/dev/adf-overlay-engine0.0" \
  "$root/dev/graphics/fb0"
if [ ! -e "$root/host/devices/adf0.conf" ]; then
  cat > "$root/host/devices/adf0.conf" <<CONF
device attach_error=0 open_error=0 data_error=0 grow=0 no_fence=0 pitch_align=64
interface id=0 type=1 flags=1 width=$width height=$height buffers=2
engine id=0 formats=RX24
allowed engine=0 interface=0
CONF
fi
for node in adf0 adf-interface0.0 adf-overlay-engine0.0; do
  [ -e "$root/dev/$node" ] || : > "$root/dev/$node"
done

if [ ! -e "$root/host/devices/fb0.conf" ]; then
  echo "xres=$width yres=$height bpp=32 line_length=$((width * 4)) pages=2" \
    > "$root/host/devices/fb0.conf"
fi
[ -e "$root/dev/graphics/fb0" ] || truncate -s $((width * 4 * height * 2)) "$root/dev/graphics/fb0"
