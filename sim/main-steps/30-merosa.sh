#!/usr/bin/env bash
# merosa: loads the built library as the Java application would and shows
# that its conversation protocol schema is registered with protobuf's pool.
set -eu
top=${1:?usage: 30-merosa.sh TOPDIR}
. "$(dirname "$0")/say.bash"
build=${PHONE_BUILD_DIR:-$top/build}
out=$("$build/bin/merosa_registration_probe" "$build/lib/libmerosa.so")
echo "$out"
while IFS= read -r line; do say "$line"; done <<<"$out"
