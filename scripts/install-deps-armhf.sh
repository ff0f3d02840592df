#!/usr/bin/env bash
# Installs what the 32-bit ARM cross build needs, when any is missing: the
# cross compilers, qemu-user to run the target's programs, and the target's
# (armhf) development packages of every library the build links. As root it
# installs them; otherwise it prints the exact commands and stops.
set -eu

packages=(
  g++-arm-linux-gnueabihf qemu-user
  libgtest-dev:armhf libgmock-dev:armhf libbenchmark-dev:armhf
  libprotobuf-dev:armhf libre2-dev:armhf libabsl-dev:armhf
  android-liblog-dev:armhf android-libcutils-dev:armhf
  libfreetype-dev:armhf libpng-dev:armhf libwpa-client-dev:armhf
)

need_arch=0
dpkg --print-foreign-architectures | grep -qx armhf || need_arch=1
missing=()
if [ $need_arch -eq 1 ]; then
  missing=("${packages[@]}")
else
  for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
fi
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing Debian packages for the armhf build; install them with:" >&2
  [ $need_arch -eq 1 ] && echo "  sudo dpkg --add-architecture armhf" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "installing for armhf: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
[ $need_arch -eq 1 ] && dpkg --add-architecture armhf
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
