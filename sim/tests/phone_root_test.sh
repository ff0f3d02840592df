#!/usr/bin/env bash
# The phone-root check of the tools in sim/ and scripts/: every refusal says
# its reason and exits 2; no tool writes anything into a folder that is not
# a laid-out phone root (nor creates a mistyped one); only lay-out-phone.sh
# makes a root, in a missing or empty folder; status and usage errors write
# nothing; a layout never writes through a link that leads out of the root.
# Usage: phone_root_test.sh REPO-TOP
# (No case runs a tool on "/": the check alone is asked about it.)
set -eu
top=$(cd "${1:?usage: phone_root_test.sh REPO-TOP}" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/phone-root-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
unset PHONE_ROOT SECURE_WORLD_BIN

# What a folder holds: names, kinds, sizes and link targets.
snapshot() { find "$1" -printf '%P %y %s %l\n' 2>/dev/null | sort; }

# expect_refusal TEXT CMD...: exit 2 with TEXT on standard error.
expect_refusal() {
  local text=$1 err status=0
  shift
  err=$("$@" 2>&1 >/dev/null) || status=$?
  [ "$status" = 2 ] || fail "'$*' (PHONE_ROOT=${PHONE_ROOT-unset}) exited $status, not 2: $err"
  case "$err" in *"$text"*) ;; *) fail "'$*' said '$err', not '$text'" ;; esac
}

check() { bash -c '. "$1/sim/phone-root.sh"; phone_root_check' check "$top"; }

# 1. The check's reasons.
mkdir -p "$scratch/plain" "$scratch/not-marked/host" "$scratch/marked-by-link"
echo x > "$scratch/plain-file"
touch "$scratch/plain/keep"
ln -s "$scratch/elsewhere" "$scratch/marked-by-link/host"
mkdir -p "$scratch/elsewhere" && echo m > "$scratch/elsewhere/phone-root"
while IFS='|' read -r root text; do
  if [ "$root" = "<unset>" ]; then unset PHONE_ROOT; else export PHONE_ROOT=$root; fi
  expect_refusal "$text" check
done <<TABLE
<unset>|PHONE_ROOT is not set
|PHONE_ROOT is not set
/|is the host's own root folder
//|is the host's own root folder
/..|is the host's own root folder
phone|is a relative path
./phone|is a relative path
$scratch/missing|is not a folder
$scratch/plain-file|is not a folder
$scratch/plain|is not a phone root
$scratch/not-marked|is not a phone root
$scratch/marked-by-link|is not a phone root
TABLE

# 2. Every tool refuses an unmarked folder and a mistyped root before it
# writes: the folder stays as it was, the mistyped one is not created.
tools=(
  "bash $top/sim/secure-world up"
  "bash $top/sim/secure-world down"
  "bash $top/sim/secure-world status"
  "bash $top/sim/autotest up"
  "bash $top/sim/autotest down"
  "bash $top/sim/autotest status"
  "bash $top/sim/autotest key 114"
  "bash $top/sim/dorvanta/run-dorvanta.sh $top"
  "bash $top/sim/dorvanta/run-dorvanta.sh $top --interactive"
)
for piece in "$top"/sim/main-steps/*.sh; do
  case "$piece" in *30-merosa.sh|*31-conversation.sh|*32-merosa-java.sh) continue ;; esac  # write nothing
  tools+=("bash $piece $top")
done
for root in "$scratch/plain" "$scratch/missing/phone"; do
  before=$(snapshot "$scratch/plain")
  for tool in "${tools[@]}"; do
    export PHONE_ROOT=$root
    # shellcheck disable=SC2086
    expect_refusal "PHONE_ROOT=$root" $tool
    [ "$(snapshot "$scratch/plain")" = "$before" ] || fail "$tool wrote into $root"
    [ ! -e "$scratch/missing" ] || fail "$tool created $root"
  done
  for piece in "$top"/sim/layout.d/*.sh; do
    expect_refusal "PHONE_ROOT=$root" bash "$piece" "$root"
    [ "$(snapshot "$scratch/plain")" = "$before" ] || fail "$piece wrote into $root"
    [ ! -e "$scratch/missing" ] || fail "$piece created $root"
  done
done

# 3. Only lay-out-phone.sh makes a root, in a missing or empty folder.
unset PHONE_ROOT
before=$(snapshot "$scratch/plain")
expect_refusal "usage: sim/lay-out-phone.sh" bash "$top/sim/lay-out-phone.sh"
expect_refusal "is a relative path" bash "$top/sim/lay-out-phone.sh" phone
expect_refusal "is not empty and is no phone root" bash "$top/sim/lay-out-phone.sh" "$scratch/plain"
[ "$(snapshot "$scratch/plain")" = "$before" ] || fail "lay-out wrote into a full folder"
mkdir "$scratch/empty"
for root in "$scratch/empty" "$scratch/new/phone"; do
  bash "$top/sim/lay-out-phone.sh" "$root" >/dev/null 2>&1 || fail "no layout in $root"
  [ -f "$root/host/phone-root" ] || fail "no marker in $root"
  PHONE_ROOT=$root check || fail "$root is no phone root after its layout"
  PHONE_ROOT=$root bash "$top/sim/lay-out-phone.sh" >/dev/null 2>&1 || fail "second layout of $root"
done
root="$scratch/empty"

# 4. Status and usage errors write nothing, even on a phone root.
before=$(snapshot "$root")
export PHONE_ROOT=$root
bash "$top/sim/secure-world" status >/dev/null || fail "status failed"
expect_refusal "usage: sim/secure-world up|down|status" bash "$top/sim/secure-world"
expect_refusal "usage: sim/secure-world up|down|status" bash "$top/sim/secure-world" start
expect_refusal "usage: sim/secure-world up|down|status" bash "$top/sim/secure-world" up now
expect_refusal "unknown option" bash "$top/sim/dorvanta/run-dorvanta.sh" "$top" --bogus
bash "$top/sim/autotest" status >/dev/null || fail "autotest status failed"
expect_refusal "usage: sim/autotest" bash "$top/sim/autotest" key x
expect_refusal "usage: sim/autotest" bash "$top/sim/autotest" bogus
[ "$(snapshot "$root")" = "$before" ] || fail "status or a usage error wrote into the root"

# 5. A layout never writes through a link that leads out of the root.
host="$scratch/host" && mkdir "$host" && echo host > "$host/file"
for case in file folder; do
  bash "$top/sim/lay-out-phone.sh" "$scratch/linked-$case" >/dev/null 2>&1
  r="$scratch/linked-$case"
  if [ "$case" = file ]; then
    rm "$r/host/properties" && ln -s "$host/file" "$r/host/properties"
  else
    rm -r "$r/dev/efuse" && ln -s "$host" "$r/dev/efuse"
  fi
  before=$(snapshot "$host")
  expect_refusal "leads out of the phone root" bash "$top/sim/lay-out-phone.sh" "$r"
  if [ "$case" = folder ]; then
    PHONE_ROOT=$r expect_refusal "leads out of the phone root" bash "$top/sim/secure-world" up
  fi
  [ "$(snapshot "$host")" = "$before" ] && [ "$(cat "$host/file")" = host ] ||
    fail "a layout wrote through a $case link out of the root"
done
echo "phone-root check: ok"
