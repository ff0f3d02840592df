#!/usr/bin/env bash
# Main-job step of the production trusted application: starts the simulated
# secure world, runs a production-line sequence with production-client
# (printing each answer) and stops the secure world again.
# Usage: 50-production.sh TOPDIR (PHONE_ROOT exported, binaries in
# $PHONE_BUILD_DIR/bin, default TOPDIR/build/bin).
set -eu
top=${1:?usage: 50-production.sh TOPDIR}
. "$(dirname "$0")/say.bash"
. "$top/sim/phone-root.sh"
phone_root_check
bin="${PHONE_BUILD_DIR:-$top/build}/bin"
export SECURE_WORLD_BIN="$bin"
world="$top/sim/secure-world"

# Only a world this step started is taken down again: one that was up
# already (someone else's) makes the step fail and stays as it is.
bash "$world" up
trap 'bash "$world" down' EXIT
asked=0 answered=0

# WHAT CMD [PAYLOAD-HEX]: one request; payloads are shown by their size
# only, and so are long answers (ask_secret: any answer data).
hide_data=0
ask() {
  local what=$1 shown=$2 out data
  shift
  [ $# -gt 1 ] && shown="$1 <$(( ${#2} / 2 )) bytes>"
  asked=$((asked + 1))
  if out=$("$bin/production-client" "$@"); then
    answered=$((answered + 1))
    data=${out##*data=}
    if [ ${#data} -gt 64 ] || { [ "$hide_data" = 1 ] && [ ${#data} -gt 2 ]; }; then
      out="${out%data=*}data=<$(( ${#data} / 2 )) bytes, not shown>"
    fi
  else
    out="(no answer)"
  fi
  printf '%-40s production-client %-16s -> %s\n' "$what" "$shown" "$out"
}

ask_secret() {
  hide_data=1
  ask "$@"
  hide_data=0
}

set_device() {  # FILE VALUE: what the production line's other tools do
  phone_root_inside "$PHONE_ROOT/$1"
  echo "$2" > "$PHONE_ROOT/$1"
}

kce=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')
ask "is the chip secure?"                      32
ask "RPMB key on a chip in manufacture state"  24 "$kce"
echo "   (the chip's hardware unique key is programmed: life-cycle state 5)"
set_device dev/efuse/lcs 5
ask "is the chip secure?"                      32
ask "program the ROTPK"                        28
ask "read ROTPK0"                              30
ask_secret "write the KCE, get the RPMB key"   24 "$kce"
echo "   (the line tool programs the RPMB key into the storage device)"
set_device dev/rpmb/key_programmed 1
ask "RPMB key once it is programmed"           24
ask "keybox present?"                          44
ask "send the attestation keybox"              34 "$(head -c 64 /dev/urandom | od -An -tx1 | tr -d ' \n')"
ask "keybox present?"                          44
ask "Soter attestation key for a device id"    12 "$(printf 'SIMULATED-DEV-01' | od -An -tx1 | tr -d ' \n')"
ask "check the Soter key"                      40
ask "store an IFAA key blob"                   10 "$(head -c 48 /dev/urandom | od -An -tx1 | tr -d ' \n')"
ask "send the lumivex keybox"                  42
ask "lumivex keybox present?"                  46
ask "image-version records"                    36
ask "close"                                    26
say "production:    $answered of $asked production-line requests answered"
say "secure world:  eFuse journal $PHONE_ROOT/dev/efuse/journal, logs $PHONE_ROOT/host/secure-world/"
[ "$answered" -eq "$asked" ]
