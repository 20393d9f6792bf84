#!/bin/sh
# The Windows installer under Wine: a silent install puts the programs, the
# window's fallback font with its licence, the price-file template, the Start-menu shortcut and the uninstall entry in
# place; markcalc-cli.exe runs from the install folder; a silent uninstall
# leaves none of them, and a user's own price file where it was.
# Run it inside the test run's prefix: wine_prefix.sh run RECORD installer_under_wine.sh SETUP
set -eu
setup=$1
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

folder="$WINEPREFIX/drive_c/Program Files/markcalc"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Калькулятор маркировки.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\markcalc'
own_prices="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Roaming/markcalc/prices.toml"
mkdir -p "$(dirname "$own_prices")"
echo '# my prices' >"$own_prices"

wine "$setup" /S
for file in markcalc.exe markcalc-cli.exe prices-template.toml tahoma.ttf tahoma-licence.txt uninstall.exe; do
  [ -f "$folder/$file" ] || fail "installed: $file"
done
[ -f "$shortcut" ] || fail "the Start-menu shortcut"
wine reg query "$key" /v DisplayName >/dev/null 2>&1 || fail "the uninstall entry"
version=$(wine "C:\\Program Files\\markcalc\\markcalc-cli.exe" --version | tr -d '\r')
case $version in
markcalc-cli\ *) ;;
*) fail "markcalc-cli.exe from the install folder: $version" ;;
esac

# The uninstaller copies itself away and returns at once: wait for the
# folder to go, three minutes at most (a busy machine slows Wine down).
wine "C:\\Program Files\\markcalc\\uninstall.exe" /S
waited=0
while [ -e "$folder" ] && [ $waited -lt 180 ]; do
  sleep 1
  waited=$((waited + 1))
done
[ ! -e "$folder" ] || fail "the install folder is left: $(ls "$folder")"
[ ! -e "$shortcut" ] || fail "the shortcut is left"
! wine reg query "$key" >/dev/null 2>&1 || fail "the uninstall entry is left"
[ "$(cat "$own_prices")" = '# my prices' ] || fail "the user's own price file"

[ $failures -eq 0 ] && echo "installer: all checks passed"
exit $failures
