#!/usr/bin/env bash
# Main-job step of the production trusted application: starts the simulated
# secure world, runs a production-line sequence with production-client
# (printing each answer) and stops the secure world again.
# Usage: 50-production.sh TOPDIR (PHONE_ROOT exported, binaries in TOPDIR/build/bin).
set -eu
top=${1:?usage: 50-production.sh TOPDIR}
: "${PHONE_ROOT:?PHONE_ROOT must be set}"
bin="$top/build/bin"
export SECURE_WORLD_BIN="$bin"
world="$top/sim/secure-world"

trap 'bash "$world" down' EXIT
bash "$world" up

ask() {  # WHAT CMD [PAYLOAD-HEX]: payloads are shown by their size only
  local what=$1 shown=$2
  shift
  [ $# -gt 1 ] && shown="$1 <$(( ${#2} / 2 )) bytes>"
  printf '%-40s production-client %-16s -> ' "$what" "$shown"
  "$bin/production-client" "$@" || echo "(no answer)"
}

ask_secret() {  # like ask, but a key in the answer is shown by its size only
  local line data
  line=$(ask "$@")
  data=${line##*data=}
  if [ "$data" != "$line" ] && [ ${#data} -gt 2 ]; then
    line="${line%data=*}data=<$(( ${#data} / 2 )) bytes, not shown>"
  fi
  echo "$line"
}

kce=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')
ask "is the chip secure?"                      32
ask "RPMB key on a chip in manufacture state"  24 "$kce"
echo "   (the chip's hardware unique key is programmed: life-cycle state 5)"
echo 5 > "$PHONE_ROOT/dev/efuse/lcs"
ask "is the chip secure?"                      32
ask "program the ROTPK"                        28
ask "read ROTPK0"                              30
ask_secret "write the KCE, get the RPMB key"   24 "$kce"
echo "   (the line tool programs the RPMB key into the storage device)"
echo 1 > "$PHONE_ROOT/dev/rpmb/key_programmed"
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
echo "   eFuse journal: $PHONE_ROOT/dev/efuse/journal; logs: $PHONE_ROOT/host/secure-world/"
