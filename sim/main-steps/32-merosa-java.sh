#!/usr/bin/env bash
# merosa from Java: replays one server delta and its answer through the
# library's Java API (sim/conversation/one-delta.conv) and says the callback
# trace the Java application received.
set -eu
top=${1:?usage: 32-merosa-java.sh TOPDIR}
. "$(dirname "$0")/say.bash"
build=${PHONE_BUILD_DIR:-$top/build}
if [ ! -x "$build/bin/merosa-java" ]; then
  say "merosa Java demo: not built (the build found no JDK)"
  exit 0
fi
out=$("$build/bin/merosa-java" --classpath "$build/sim/conversation/java-classes" \
  ConversationDemo "$top/sim/conversation/one-delta.conv")
echo "$out"
say "java demo:     $(grep -c '^== [sr]' <<<"$out") steps through the Java API, $(grep -cE '^[a-zA-Z]+\(' <<<"$out") callbacks"
say "java op:       $(grep '^performClientOperation' <<<"$out" | head -1 | cut -c1-120)"
say "java sent:     $(grep '^sendToParlonServer' <<<"$out" | tail -1 | cut -c1-120)..."
