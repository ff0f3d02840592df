#!/usr/bin/env bash
# Conversation engine: replays the sample conversation (its full callback
# trace goes to the log) and says the last delta it sends to the server.
set -eu
top=${1:?usage: 31-conversation.sh TOPDIR}
. "$(dirname "$0")/say.bash"
build=${PHONE_BUILD_DIR:-$top/build}
out=$("$build/bin/conversation-replay" "$top/sim/conversation/sample.conv")
echo "$out"
say "conversation:  $(grep -c '^== ' <<<"$out") steps replayed, $(grep -vc '^\(== \|    \)' <<<"$out") callbacks"
say "last sent:     $(grep '^sendToParlonServer' <<<"$out" | tail -1 | cut -c1-120)..."
