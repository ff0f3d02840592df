#!/usr/bin/env bash
# Installs the Debian packages the whole project needs, when any is missing.
# As root it installs them; otherwise it prints the exact command and stops.
set -eu

packages=(
  cmake g++ pkg-config clang-format
  clang libclang-rt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libprotobuf-dev protobuf-compiler libprotobuf-java
  libre2-dev libabsl-dev locales
  android-liblog-dev android-libcutils-dev
  libfreetype-dev fonts-noto-cjk libpng-dev
  libwpa-client-dev
  swig default-jdk-headless junit4 libhamcrest-java
)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing Debian packages; install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
