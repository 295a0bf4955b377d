#!/usr/bin/env bash
# Runs a command on an X server of its own, as on a desktop of that screen size: a virtual screen
# of WIDTHxHEIGHT pixels, with the window manager openbox on it or with none. The server takes a
# display number no other one uses, so these runs go on beside the other GUI tests; the server
# and the window manager are stopped afterwards.
#   on_own_screen.sh WIDTHxHEIGHT openbox|none command [arguments...]
# With openbox the command starts only once openbox manages the screen: the root window names its
# check window (_NET_SUPPORTING_WM_CHECK) and that window names itself, and a window shown then is
# taken into a frame. Openbox names itself before it has finished starting, and now and then (on
# a busy machine about one start in a hundred) it then waits for the next event with the request
# to show a window that came meanwhile still unread: that window would stay unshown until some
# other event came. So the probe window is shown until it is framed, and each time it is found
# without a frame a property of the root window is set, which wakes openbox. When all that does
# not happen within 20 s, this fails without running the command. The command's exit code is
# returned.
set -u

if [ $# -lt 3 ] || ! [[ $1 =~ ^[0-9]+x[0-9]+$ ]] || { [ "$2" != openbox ] && [ "$2" != none ]; }; then
    echo "usage: $0 WIDTHxHEIGHT openbox|none command [arguments...]" >&2
    exit 2
fi
size=$1 wm=$2
shift 2

tmp=$(mktemp -d)
server= manager= probe= child=
stop() {
    for p in $child $probe $manager $server; do
        kill "$p" 2>/dev/null
    done
    for p in $child $probe $manager $server; do
        wait "$p" 2>/dev/null
    done
    rm -rf "$tmp"
}
trap stop EXIT
trap 'exit 143' TERM INT HUP

fail() {
    echo "on_own_screen.sh: $*" >&2
    for log in "$tmp"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log"):" >&2; cat "$log" >&2; }
    done
    exit 1
}

# Waits up to 20 s until the command given holds; fails with the message given otherwise.
wait_until() {
    local what=$1
    shift
    for _ in $(seq 200); do
        "$@" && return 0
        sleep 0.1
    done
    fail "$what"
}

# Xvfb writes the display number it took to descriptor 3 once it accepts connections; it is not
# reset when its last client goes (the checks below come and go before the window manager is in).
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
server=$!
server_up() {
    kill -0 "$server" 2>/dev/null || fail "the X server Xvfb ended at once"
    grep -q '^[0-9]' "$tmp/display" 2>/dev/null
}
wait_until "the X server Xvfb did not start" server_up
export DISPLAY=":$(head -n 1 "$tmp/display")"

# The window whose id a window's _NET_SUPPORTING_WM_CHECK holds, or nothing.
check_window() {
    xprop "$@" _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-fA-F]*\).*/\1/p'
}
managing() {
    kill -0 "$manager" 2>/dev/null || fail "the window manager openbox ended at once"
    local w
    w=$(check_window -root)
    [ -n "$w" ] && [ "$(check_window -id "$w")" = "$w" ]
}
if [ "$wm" = openbox ]; then
    command -v openbox >/dev/null || fail "openbox is not installed (Debian package openbox)"
    command -v xprop >/dev/null || fail "xprop is not installed (Debian package x11-utils)"
    # Its own configuration as installed and a cache folder of this run only.
    XDG_CACHE_HOME="$tmp" openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml >"$tmp/openbox.log" 2>&1 &
    manager=$!
    wait_until "the window manager openbox did not take the screen" managing
    # A window of its own, shown until openbox has put it into a frame.
    command -v xmessage >/dev/null || fail "xmessage is not installed (Debian package x11-utils)"
    command -v xwininfo >/dev/null || fail "xwininfo is not installed (Debian package x11-utils)"
    xmessage -title on_own_screen_probe -name on_own_screen_probe "on_own_screen.sh" >"$tmp/probe.log" 2>&1 &
    probe=$!
    framed() {
        kill -0 "$probe" 2>/dev/null || fail "the probe window (xmessage) ended at once"
        local parent
        parent=$(xwininfo -name on_own_screen_probe -children 2>/dev/null | sed -n 's/^ *Parent window id: //p')
        [ -n "$parent" ] && [[ $parent != *"(the root window)"* ]] && return 0
        xprop -root -f _ON_OWN_SCREEN_WAKE 32c -set _ON_OWN_SCREEN_WAKE 1 2>/dev/null
        return 1
    }
    wait_until "the window manager openbox did not frame a window" framed
    xprop -root -remove _ON_OWN_SCREEN_WAKE 2>/dev/null
    kill "$probe" 2>/dev/null
    wait "$probe" 2>/dev/null
    probe=
fi

"$@" &
child=$!
wait "$child"
rc=$?
child=
exit $rc
