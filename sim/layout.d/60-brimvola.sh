#!/usr/bin/env bash
# The auto-test server's part of the simulated phone: the kernel test
# driver (its module image and node), two I2C devices behind it, a running
# real-time clock, the power files of the wake lock, the framework services
# that start-up stops and the system server it ends, the release property,
# a GPIO pin and the GPIO test module, the touch screen's name file (the
# name phone-input gives its touch device). Existing files are kept. Formats:
# platform/devices/README.md (driver, I2C devices, RTC), platform/README.md
# (properties, init rules).
set -eu
. "$(dirname "$0")/../phone-root.sh"
phone_root_piece "${1:?usage: 60-brimvola.sh ROOT}"
root=$phone_root_real
top=$(cd "$(dirname "$0")/../.." && pwd)

dirs=("$root/system/lib/modules" "$root/dev" "$root/host/i2c" "$root/host/devices"
  "$root/proc/driver" "$root/sys/power" "$root/vendor/lib/brimvola" "$root/data"
  "$root/sys/class/gpio/gpio12" "$root/proc/1234")
phone_root_inside "${dirs[@]}" "$root/system/lib/modules/brimvla.ko" "$root/dev/brimvla" \
  "$root/host/i2c/2-1c" "$root/host/i2c/1-48" "$root/host/devices/rtc.conf" \
  "$root/proc/driver/rtc" "$root/sys/power/"{wake_lock,wake_unlock,state} \
  "$root/host/properties" "$root/proc/1234/status" "$root/sys/class/gpio/gpio12/value" \
  "$root/vendor/lib/brimvola/libgpio_demo.so"
mkdir -p "${dirs[@]}"
# The driver's image is only read, never loaded: any bytes serve.
[ -e "$root/system/lib/modules/brimvla.ko" ] || \
  printf 'simulated brimvla.ko\n' > "$root/system/lib/modules/brimvla.ko"
[ -e "$root/dev/brimvla" ] || : > "$root/dev/brimvla"

# I2C devices: byte R of the file is register R.
if [ ! -e "$root/host/i2c/2-1c" ]; then  # an accelerometer: WHO_AM_I (0x0f) 0x33
  head -c 256 /dev/zero > "$root/host/i2c/2-1c"
  printf '\x33' | dd of="$root/host/i2c/2-1c" bs=1 seek=15 conv=notrunc status=none
fi
if [ ! -e "$root/host/i2c/1-48" ]; then  # a temperature sensor: 25 degrees
  printf '\x19\x00\x4b\x50' > "$root/host/i2c/1-48"
fi

# The clock: running (rtc.conf), with a text for when it is switched off.
[ -e "$root/host/devices/rtc.conf" ] || echo "running" > "$root/host/devices/rtc.conf"
[ -e "$root/proc/driver/rtc" ] || \
  printf 'rtc_time\t: 10:22:33\nrtc_date\t: 2024-01-01\n24hr\t\t: yes\n' > "$root/proc/driver/rtc"

for f in wake_lock wake_unlock state; do
  [ -e "$root/sys/power/$f" ] || : > "$root/sys/power/$f"
done

# The framework start-up stops, and its system server (pid 1234).
props="$root/host/properties"
for pair in ro.build.version.release=8.1.0 init.svc.media=stopped \
    init.svc.bootanim=running init.svc.netd=running \
    init.svc.surfaceflinger=running init.svc.zygote=running; do
  grep -q "^${pair%%=*}=" "$props" 2>/dev/null || echo "$pair" >> "$props"
done
[ -e "$root/proc/1234/status" ] || printf 'Name:\tsystem_server\nState:\tS (sleeping)\n' \
  > "$root/proc/1234/status"

phone_root_inside "$root/sys/touchscreen" "$root/sys/touchscreen/input_name"
mkdir -p "$root/sys/touchscreen"
[ -e "$root/sys/touchscreen/input_name" ] || echo sim-touchscreen > "$root/sys/touchscreen/input_name"

[ -e "$root/sys/class/gpio/gpio12/value" ] || echo 1 > "$root/sys/class/gpio/gpio12/value"
module="${PHONE_BUILD_DIR:-$top/build}/lib/brimvola/libgpio_demo.so"
if [ -e "$module" ]; then
  install -m 0644 "$module" "$root/vendor/lib/brimvola/libgpio_demo.so"
else
  echo "60-brimvola.sh: $module is not built; the module folder stays empty" >&2
fi

# The memory card as mounted (the check's mount and unmount are only
# journalled) and the modem's answers to the SIM check: SIM 0 is an eUICC,
# SIM 1 is not (platform/quorix/README.md).
phone_root_inside "$root/proc/mounts" "$root/host/quorix" "$root/host/quorix/responses"
mkdir -p "$root/host/quorix"
[ -e "$root/proc/mounts" ] || \
  printf 'rootfs / rootfs ro 0 0\n/dev/block/vold/public:179,65 /mnt/media_rw/bbat_sd vfat rw,dirsync 0 0\n' \
  > "$root/proc/mounts"
[ -e "$root/host/quorix/responses" ] || \
  printf '0\tAT+EUICC?\t+EUICC: 0\\r\\nOK\n1\tAT+EUICC?\t+EUICC: 1\\r\\nOK\n' \
  > "$root/host/quorix/responses"
