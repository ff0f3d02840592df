# The phone-root check of every tool in sim/ and scripts/; source it:
#   . "$(dirname "$0")/phone-root.sh"      (or the path to sim/phone-root.sh)
#
# A folder is a phone root when sim/lay-out-phone.sh made it: it holds the
# marker host/phone-root (a regular file in a real host/ folder). The tools
# refuse anything else before they write a byte, with a message and exit 2:
#
#   phone_root_check          $PHONE_ROOT must be a laid-out phone root; on
#                             success PHONE_ROOT is exported as it was and
#                             phone_root_real holds its resolved path.
#   phone_root_inside PATH... every PATH, followed through its links, must lie
#                             beneath the root (checked before a tool writes
#                             to it); a link that leads out is refused.
#   phone_root_refuse TEXT    the message "<tool>: TEXT" and exit 2.
#   phone_root_link T LINK    LINK made a link to T unless something is there.
#   phone_root_piece ROOT     a layout piece's start: ROOT checked as above.
#
# The programs' own check (phone_root_init) is looser: it accepts any folder.

phone_root_marker=host/phone-root

phone_root_refuse() {
  echo "${0##*/}: $*" >&2
  exit 2
}

# The checks that need no marker: set, absolute, not "/", an existing folder.
# Sets phone_root_real.
phone_root_check_folder() {
  local root=$1
  [ -n "$root" ] || phone_root_refuse "PHONE_ROOT is not set; lay out a phone" \
    "with sim/lay-out-phone.sh ROOT, then export PHONE_ROOT=ROOT"
  case "$root" in
    /*) ;;
    *) phone_root_refuse "PHONE_ROOT=$root is a relative path; give the" \
         "phone root's absolute path" ;;
  esac
  [ -d "$root" ] || phone_root_refuse "PHONE_ROOT=$root is not a folder;" \
    "sim/lay-out-phone.sh $root lays out a phone there"
  phone_root_real=$(realpath -e -- "$root") ||
    phone_root_refuse "PHONE_ROOT=$root cannot be entered"
  [ "$phone_root_real" != / ] || phone_root_refuse "PHONE_ROOT=$root is the" \
    "host's own root folder, not a phone root"
}

phone_root_check() {
  phone_root_check_folder "${PHONE_ROOT:-}"
  local marker="$phone_root_real/$phone_root_marker"
  if [ -L "$phone_root_real/host" ] || [ -L "$marker" ] || [ ! -f "$marker" ]; then
    phone_root_refuse "PHONE_ROOT=$PHONE_ROOT is not a phone root (it has no" \
      "$phone_root_marker); sim/lay-out-phone.sh lays one out in a missing" \
      "or empty folder"
  fi
  export PHONE_ROOT
}

phone_root_inside() {
  local path real
  for path in "$@"; do
    real=$(realpath -m -- "$path")
    case "$real" in
      "$phone_root_real" | "$phone_root_real"/*) ;;
      *) phone_root_refuse "$path leads out of the phone root (to $real);" \
           "nothing is written there" ;;
    esac
  done
}

# phone_root_link TARGET LINK: makes LINK (under the root) a link to TARGET
# unless something, or a link, is there already.
phone_root_link() {
  [ -e "$2" ] || [ -L "$2" ] && return 0
  phone_root_inside "$(dirname -- "$2")"
  ln -s -- "$1" "$2"
}

# phone_root_piece ROOT: the start of a layout piece (layout.d/*.sh): ROOT
# must be a laid-out phone root; PHONE_ROOT becomes ROOT.
phone_root_piece() {
  PHONE_ROOT=$1
  phone_root_check
}
