#!/usr/bin/env bash
# merosa: loads the built library as the Java application would and shows
# that its conversation protocol schema is registered with protobuf's pool.
set -eu
top=$1
"$top/build/bin/merosa_registration_probe" "$top/build/lib/libmerosa.so"
