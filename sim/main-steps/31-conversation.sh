#!/usr/bin/env bash
# Conversation engine: replays the sample conversation and shows the last
# delta it sends to the server.
set -eu
top=$1
out=$("$top/build/bin/conversation-replay" "$top/sim/conversation/sample.conv")
echo "$out" | grep -c '' | sed 's/^/conversation:  callbacks and steps printed: /'
echo "$out" | grep '^sendToParlonServer' | tail -1 | cut -c1-160
