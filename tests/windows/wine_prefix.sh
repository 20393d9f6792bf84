#!/bin/sh
# A throwaway Wine prefix for the tests of the Windows programs, shared by one
# test run. RECORD is a file that holds the prefix's path.
#   wine_prefix.sh create RECORD           a new prefix in a new temporary folder
#   wine_prefix.sh run RECORD COMMAND...   COMMAND with that prefix
#   wine_prefix.sh remove RECORD           stops the prefix's wineserver, deletes it
set -eu
action=$1
record=$2
shift 2

export WINEDEBUG=-all
# No installers of Wine's Mono and Gecko: nothing here needs .NET or HTML.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine turns Unix arguments and file names into UTF-16 by the locale's
# character set; a C locale would turn Cyrillic into "?".
export LC_ALL=C.UTF-8

case $action in
create)
  if ! command -v wine >/dev/null 2>&1; then
    echo "wine is missing: install wine64 and wine (tools/install-deps)" >&2
    exit 1
  fi
  [ ! -f "$record" ] || "$0" remove "$record"
  prefix=$(mktemp -d "${TMPDIR:-/tmp}/markcalc-wine.XXXXXX")
  echo "$prefix" >"$record"
  export WINEPREFIX="$prefix"
  # One server for the whole run: each program then starts in well under a
  # second instead of bringing up Wine's services again. The server and the
  # services stay after this command: they must not hold its output open.
  log="$prefix/create.log"
  if ! { wineserver -p && wineboot -i; } </dev/null >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
  ;;
run)
  WINEPREFIX=$(cat "$record")
  export WINEPREFIX
  exec "$@"
  ;;
remove)
  if [ -f "$record" ]; then
    prefix=$(cat "$record")
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    WINEPREFIX="$prefix" wineserver -w 2>/dev/null || true
    rm -rf "$prefix" "$record"
  fi
  ;;
*)
  echo "usage: $0 create|run|remove RECORD [COMMAND...]" >&2
  exit 2
  ;;
esac
