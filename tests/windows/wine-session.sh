#!/bin/sh
# One Wine prefix and one X server for a whole test run: `start STATE_DIR` makes a fresh prefix in
# a temporary folder, starts Xvfb on a free display and boots the prefix; `stop STATE_DIR` ends
# the prefix's wineserver and the X server and removes the prefix.
set -u
action=$1
state=$2
mkdir -p "$state"
export WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=;winedbg.exe=d"

stop() {
    if [ -f "$state/prefix" ]; then
        WINEPREFIX=$(cat "$state/prefix") wineserver -k 2>/dev/null
        WINEPREFIX=$(cat "$state/prefix") wineserver -w 2>/dev/null
        rm -rf "$(cat "$state/prefix")"
    fi
    if [ -f "$state/xvfb.pid" ]; then
        kill "$(cat "$state/xvfb.pid")" 2>/dev/null
    fi
    rm -f "$state/prefix" "$state/display" "$state/xvfb.pid" "$state/display.num"
}

case "$action" in
start)
    stop
    prefix=$(mktemp -d "${TMPDIR:-/tmp}/vorpelix-wine.XXXXXX") || exit 1
    : >"$state/display.num"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$state/display.num" \
        </dev/null >"$state/xvfb.log" 2>&1 &
    echo $! >"$state/xvfb.pid"
    i=0
    while [ ! -s "$state/display.num" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    if [ ! -s "$state/display.num" ]; then
        echo "Xvfb did not start" >&2
        cat "$state/xvfb.log" >&2
        exit 1
    fi
    echo ":$(head -n 1 "$state/display.num")" >"$state/display"
    echo "$prefix" >"$state/prefix"
    export WINEPREFIX="$prefix" DISPLAY="$(cat "$state/display")"
    # A persistent server started here, with its output in a file, outlives the tests' programs
    # without holding their pipes.
    wineserver -p </dev/null >"$state/wineserver.log" 2>&1
    wineboot -i </dev/null >"$state/wineboot.log" 2>&1 || { cat "$state/wineboot.log" >&2; exit 1; }
    # A virtual desktop: with no window manager on the X server, Wine would otherwise wait about
    # two seconds for every top-level window that it hides or destroys.
    wine=/usr/lib/wine/wine64
    [ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
    "$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f </dev/null >>"$state/wineboot.log" 2>&1 &&
        "$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f \
            </dev/null >>"$state/wineboot.log" 2>&1 || { cat "$state/wineboot.log" >&2; exit 1; }
    # The desktop is chosen when the prefix's session starts: start it again.
    wineserver -k
    wineserver -w
    wineserver -p </dev/null >>"$state/wineserver.log" 2>&1
    wineboot </dev/null >>"$state/wineboot.log" 2>&1 || { cat "$state/wineboot.log" >&2; exit 1; }
    echo "Wine prefix $prefix on display $DISPLAY"
    ;;
stop)
    stop
    ;;
*)
    echo "usage: wine-session.sh start|stop STATE_DIR" >&2
    exit 2
    ;;
esac
