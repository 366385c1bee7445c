#!/usr/bin/env bash
# The real game on a headless Weston, natively on Wayland as on a player's Wayland desktop:
# the splash hands over to the main window, the board opens from the menu and takes keys and
# clicks, and 終了 ends the program cleanly. Wayland lets no other client find or drive the
# game's windows, so the probe runs the real program and is driven through its stdin; the
# installed velmo binary is only shown to come up on Wayland and to end on SIGTERM.
#
#   wayland.sh PROBE VELMO SCREENSHOTS
set -euo pipefail
probe=$(realpath "$1") velmo=$(realpath "$2") shots=$(realpath -m "$3")

if ! command -v weston >/dev/null 2>&1; then
    echo "SKIP: weston is not installed (scripts/deps installs it)"
    exit 77
fi
if ! "$probe" --has-platform wayland; then
    echo "SKIP: Qt's Wayland platform plugin is not installed (the qt6-wayland package)"
    exit 77
fi

work=$(mktemp -d)
# The compositor's socket and the clients' runtime files: private to this test, as Wayland
# requires of XDG_RUNTIME_DIR.
runtime="$work/runtime"
mkdir -m 0700 "$runtime"
socket="velmo-smoke-$$"
weston_pid="" probe_pid="" velmo_pid=""

# Ends a process of this test: politely, then for good if it will not go.
stop() {
    local pid=$1 began=$SECONDS
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || return 0
    while kill -0 "$pid" 2>/dev/null && [ $((SECONDS - began)) -lt 10 ]; do sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
cleanup() {
    stop "$probe_pid"
    stop "$velmo_pid"
    stop "$weston_pid"
    [ -n "${KEEP:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for log in probe.log velmo.log weston.log; do
        if [ -s "$work/$log" ]; then
            echo "---- $log (its end)" >&2
            tail -n 40 "$work/$log" >&2
        fi
    done
    exit 1
}

. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Waits, for at most $2 seconds, until the process $1 of this test, described as $4, ends;
# its status must be $3.
expect_end() {
    local pid=$1 limit=$2 wanted=$3 what=$4 status=0
    wait_until "$limit" process_gone "$pid" || fail "$what did not end"
    wait "$pid" || status=$?
    [ "$status" -eq "$wanted" ] || fail "$what ended with status $status, not $wanted"
}

# The program's own folder and per-user files: a fresh player's, never those of whoever runs
# the tests.
fresh_player() {
    local home="$work/$1"
    mkdir -p "$home/data" "$home/config"
    echo "$home"
}

# Runs $1 as a Wayland client with the player's folders $2; replaces the shell it runs in, so
# that the pid of a background call is the client's own.
wayland_client() {
    exec env -u DISPLAY -u QT_QPA_PLATFORMTHEME QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$socket" \
        XDG_RUNTIME_DIR="$runtime" XDG_DATA_HOME="$2/data" XDG_CONFIG_HOME="$2/config" "$1"
}

# --- The compositor: no screen, no input devices, and the pixman renderer, so that it can
# take a screenshot. --debug lets weston-screenshooter in.
env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$runtime" \
    weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --no-config \
    --use-pixman --width=1280 --height=1024 --debug --log="$work/weston.log" </dev/null >/dev/null 2>&1 &
weston_pid=$!
socket_is_there() {
    kill -0 "$weston_pid" 2>/dev/null || fail "weston ended on start"
    [ -S "$runtime/$socket" ]
}
wait_until 60 socket_is_there || fail "weston's socket never appeared"

# --- The real program through the probe, answering one line for each command.
player=$(fresh_player probe)
cd "$player"
coproc PROBE { wayland_client "$probe" "$player" 2>"$work/probe.log"; }
probe_pid=$PROBE_PID
exec {to_probe}>&"${PROBE[1]}" {from_probe}<&"${PROBE[0]}"

# Sends one command and leaves the answer in $reply.
ask() {
    # In a subshell: writing to a probe that has died would end this script without a word.
    (echo "$1" >&"$to_probe") 2>/dev/null || fail "the probe ended before the command '$1'"
    local status=0
    IFS= read -r -t 90 -u "$from_probe" reply || status=$?
    # Past 128 the time ran out; below it the probe's output ended.
    [ "$status" -le 128 ] || fail "no answer to '$1' in 90 s"
    [ "$status" -eq 0 ] || fail "the probe ended with no answer to '$1'"
}
expect() {
    ask "$1"
    [ "$reply" = "$2" ] || fail "'$1' answered '$reply', not '$2'"
}
expect_state() {
    local wanted=$1 began=$SECONDS
    while ask state && [ "$reply" != "$wanted" ]; do
        [ $((SECONDS - began)) -lt 20 ] || fail "the game's state stayed '$reply', never '$wanted'"
        sleep 0.05
    done
}

# Native Wayland, not a silent fall back to another platform.
expect platform "platform wayland"

# The splash hands over to the main window.
expect "wait MDIForm1" "shown MDIForm1|百人一首"
ask history
history=" ${reply#history } "
[[ "$history" == *" shown:Form01 "*" hidden:Form01 "* ]] || fail "the splash never came and went: $history"
[[ "$history" == *" shown:Form01 "*" shown:MDIForm1 "* ]] || fail "the main window came before the splash: $history"
[[ "$history" == *" exposed:Form01 "* ]] || echo "note: the splash was gone before the compositor showed it"
ask windows
[[ "$reply" != *"Form01|"* ]] || fail "the splash is still shown with the main window: $reply"

# The board opens from ゲーム → ゲーム開始.
expect "trigger gameOpen" "triggered gameOpen"
expect "wait Form1" "shown Form1|百人一首かるたとりゲーム"
expect_state "state question=no picks=closed faults=0 touched=0"

# Keys and clicks reach the board's own handling: Space presses Start, a click picks a card.
expect "key Space" "sent Space to Command1"
expect_state "state question=yes picks=open faults=0 touched=0"
expect "click Label01" "clicked Label01"
ask state
[[ "$reply" == *" touched=1" ]] || fail "the click on card 1 picked nothing: $reply"

# Weston's picture of the board, for a person to look at; the test does not stand on it.
mkdir -p "$shots" "$work/shot"
if (cd "$work/shot" && env -u DISPLAY WAYLAND_DISPLAY="$socket" XDG_RUNTIME_DIR="$runtime" \
        timeout 30 weston-screenshooter >/dev/null 2>&1) && mv "$work"/shot/*.png "$shots/wayland-board.png"; then
    echo "screenshot: $shots/wayland-board.png"
else
    echo "note: weston-screenshooter took no screenshot"
fi

# 終了 asks first, in a message box on the compositor; Yes ends the program cleanly.
expect "trigger close" "triggered close"
expect "wait QMessageBox" "shown QMessageBox|「Velmo」Ver 2.0"
expect "answer Yes" "answered Yes|「Velmo」を終了します"
IFS= read -r -t 60 -u "$from_probe" reply || fail "the program did not end after 終了"
[ "$reply" = "exec returned 0" ] || fail "the program ended with '$reply'"
expect_end "$probe_pid" 30 0 "the probe, its event loop ended,"
probe_pid=""

# --- The velmo binary itself: up on Wayland with its main window, and gone on SIGTERM. The
# client library logs every request, so the main window's title shows it is on the screen.
player=$(fresh_player velmo)
cd "$player"
# Ended by SIGTERM, the game leaves as 終了 does, and the sanitizer build then looks for leaks:
# the Wayland client library's own, of a plugin already unloaded, are none of ours to find.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    WAYLAND_DEBUG=client wayland_client "$velmo" "$player" 2>"$work/velmo.log" &
velmo_pid=$!
main_window_up() {
    kill -0 "$velmo_pid" 2>/dev/null || fail "velmo ended on its own on Wayland"
    grep -q 'set_title("百人一首")' "$work/velmo.log"
}
wait_until 60 main_window_up || fail "velmo never showed its main window on Wayland"
kill -TERM "$velmo_pid"
# 0: a logout's SIGTERM ends the game as 終了 does.
expect_end "$velmo_pid" 30 0 "velmo, on SIGTERM,"
velmo_pid=""
echo "smoke_wayland: passed"
