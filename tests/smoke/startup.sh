#!/usr/bin/env bash
# Starts the real game in a real X server the way a player does, waits for the splash and
# then the main window, saves a screenshot of each and closes the game through its main
# window. Fails when a window never appears or the game does not end cleanly.
# usage: startup.sh VELMO XCLOSE SHOT_DIR
set -euo pipefail

if [ -z "${VELMO_SMOKE_IN_X:-}" ]; then
    export VELMO_SMOKE_IN_X=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi

velmo=$1 xclose=$2 shots=$3
mkdir -p "$shots"
work=$(mktemp -d)
pid=""
cleanup() {
    if [ -n "$pid" ]; then kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
unset QT_QPA_PLATFORM
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Visible top-level windows of the game as "id width height x y" lines.
windows_of() {
    for id in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
        xwininfo -id "$id" 2>/dev/null | awk -v id="$id" '
            /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
            /Width:/ {w=$NF} /Height:/ {h=$NF} END {print id, w, h, x, y}'
    done
}

# The colour of one pixel of a window, as ImageMagick names it.
pixel_of() {
    import -silent -window "$1" -crop "1x1+$2+$3" -depth 8 -format '%[hex:p{0,0}]' info: 2>/dev/null
}

"$velmo" &
pid=$!

# The splash lives for a quarter of a second: stop the game as soon as the window is
# there and let it run in small steps until the splash has painted its grey ground.
splash=""
for _ in $(seq 1 2000); do
    kill -0 "$pid" 2>/dev/null || fail "the game ended before its splash appeared"
    splash=$(windows_of "$pid" | awk '$2 == 422 && $3 == 191 {print $1}' | head -1)
    [ -n "$splash" ] && break
    sleep 0.005
done
[ -n "$splash" ] || fail "the splash window never appeared"
kill -STOP "$pid"
painted=""
for _ in $(seq 1 200); do
    if [ "$(pixel_of "$splash" 3 3)" = "C0C0C0" ]; then painted=yes; break; fi
    kill -CONT "$pid"; sleep 0.002; kill -STOP "$pid"
    xwininfo -id "$splash" >/dev/null 2>&1 || break
done
[ -n "$painted" ] || fail "the splash never painted its background"
import -silent -window root "$shots/startup-splash.png"
kill -CONT "$pid"

main=""
for _ in $(seq 1 400); do
    kill -0 "$pid" 2>/dev/null || fail "the game ended before its main window appeared"
    main=$(windows_of "$pid" | awk '$2 == 635 {print $1}' | head -1)
    [ -n "$main" ] && break
    sleep 0.025
done
[ -n "$main" ] || fail "the main window never appeared"
title=$(xdotool getwindowname "$main")
[ "$title" = "百人一首" ] || fail "main window title is '$title'"
[ -z "$(windows_of "$pid" | awk '$2 == 422 && $3 == 191')" ] || fail "the splash is still shown beside the main window"
sleep 0.3 # let the window system draw it before the picture is taken
import -silent -window root "$shots/startup-main.png"

[ -f VELKI1.DAT ] && [ -f VELKI2.DAT ] || fail "the settings files were not created"
[ "$(od -An -tx1 VELKI1.DAT | tr -d ' \n')" = "352c382c382c340d0a" ] || fail "VELKI1.DAT holds $(od -An -tx1 VELKI1.DAT)"
[ "$(od -An -tx1 VELKI2.DAT | tr -d ' \n')" = "302c320d0a" ] || fail "VELKI2.DAT holds $(od -An -tx1 VELKI2.DAT)"

"$xclose" "$main"
for _ in $(seq 1 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.025
done
kill -0 "$pid" 2>/dev/null && fail "the game did not end when its main window was closed"
wait "$pid" || fail "the game exited with status $?"
echo "smoke: splash and main window shown; screenshots in $shots"
