#!/usr/bin/env bash
# The factory menus on the simulated phone: screenshots of the root menu,
# a single-test menu with its pages, and a result page.
set -eu
top=${1:?usage: 30-factory-menu.sh TOPDIR}
: "${PHONE_ROOT:?PHONE_ROOT must be set}"
demo="$top/build/bin/factory_menu_demo"
if [ ! -x "$demo" ]; then
  echo "factory menus: $demo is not built"
  exit 1
fi
shots="$PHONE_ROOT/host/screenshots/factory-menu"
mkdir -p "$shots"
timeout 300 "$demo" "$shots"
echo "factory menu screenshots: $shots"
