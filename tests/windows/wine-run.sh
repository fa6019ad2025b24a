#!/bin/sh
# Runs a cross-built Windows program under Wine, in the prefix and on the X display that the test
# run's session (wine-session.sh) set up. The program's output goes through files so that no
# process Wine leaves running holds the caller's pipes open.
set -u
state=${VORPELIX_WINE_STATE:-}
if [ -n "$state" ] && [ -f "$state/prefix" ]; then
    WINEPREFIX=$(cat "$state/prefix")
    export WINEPREFIX
    [ -f "$state/display" ] && DISPLAY=$(cat "$state/display") && export DISPLAY
fi
export WINEARCH=win64 WINEDEBUG=-all
# Without winedbg disabled a crashing program starts the debugger and exits 0.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=;winedbg.exe=d"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
out=$(mktemp) && err=$(mktemp) || exit 1
"$wine" "$@" >"$out" 2>"$err" </dev/null
rc=$?
tr -d '\r' <"$out"
tr -d '\r' <"$err" >&2
rm -f "$out" "$err"
exit $rc
