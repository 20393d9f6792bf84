#!/bin/sh
# Runs COMMAND on a virtual X display of its own, in the test run's Wine
# prefix (RECORD, see wine_prefix.sh). Wine's processes are ended before and
# after: a desktop process started without a display, or on a display that
# is gone, would refuse the next program its windows.
#   on_display.sh RECORD COMMAND...
set -eu
here=$(dirname "$0")
record=$1
shift
exec xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -dpi 96" \
  "$here/wine_prefix.sh" run "$record" sh -c '
    wineserver -k 2>/dev/null || true; wineserver -w
    status=0; "$@" || status=$?
    wineserver -k 2>/dev/null || true; wineserver -w
    exit $status' on_display "$@"
