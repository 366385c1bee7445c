#!/usr/bin/env bash
# QORB Runtime started as an installer starts it, in a real X server: the Qt build ("linux") or
# the Win32 build under Wine ("wine"). For a Japanese and an English interface: the window
# appears with its title and message, Alt+/ and Alt+? leave it open, a resize re-wraps the
# message, the menu command (Alt+X in Japanese, a click in English) closes it and the program
# exits with 0. Screenshots are left for a person to look at.
# usage: smoke.sh linux|wine PROGRAM SHOT_DIR
set -euo pipefail
mode=$1 program=$2 shots=$3
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ -z "${QORB_SMOKE_IN_X:-}" ]; then
    for tool in Xvfb xdotool xwininfo import convert compare localedef; do
        command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/deps installs it)"
    done
    if [ "$mode" = wine ]; then
        [ -n "$program" ] && [ -f "$program" ] \
            || skip "no Win32 build: x86_64-w64-mingw32-g++ or -windres was missing when the build was configured"
        for tool in wine wineboot wineserver; do
            command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/deps installs wine)"
        done
    fi
    export QORB_SMOKE_IN_X=1
    . "$(dirname "$0")/../../tests/xserver.sh"
    status=0
    run_in_x_server 1024x768x24 "$0" "$@" || status=$?
    exit "$status"
fi

mkdir -p "$shots"
work=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    [ "$mode" = wine ] && timeout 30 wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
unset QT_QPA_PLATFORM LC_ALL LC_MESSAGES LANGUAGE
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The Japanese locale need not be generated on the machine: build it here.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf-\?8'; then
    mkdir -p "$work/locale"
    localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" >/dev/null 2>&1 || true
    [ -f "$work/locale/ja_JP.UTF-8/LC_MESSAGES/SYS_LC_MESSAGES" ] \
        || fail "could not generate the ja_JP.UTF-8 locale (is the locales package installed?)"
    export LOCPATH=$work/locale
fi

launch=("$program")
if [ "$mode" = wine ]; then
    export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
    # No Mono or Gecko installer prompts while the prefix is made.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    started=$(date +%s)
    timeout 300 wineboot -i >/dev/null 2>&1 || fail "wineboot could not make a Wine prefix"
    echo "smoke: Wine prefix made in $(( $(date +%s) - started )) s"
    launch=(wine "$program")
fi

# Bounding box of what is drawn below the menu bar, as "width height x y"; the window's
# background is white in both builds.
ink_box() {
    import -silent -window "$1" "$work/window.png" 2>/dev/null || return 1
    convert "$work/window.png" -crop +0+30 +repage -fuzz 20% -format '%@\n' info: 2>/dev/null \
        | sed 's/[x+]/ /g'
}

# Waits until the message has been painted centred in a window of the given width and taller
# than the given height, which shows the program has handled everything sent to it before: a
# stale picture left from the former width is off centre or too short. Sets ink_height. The
# ink of a line may sit a little off centre, as Japanese punctuation has its blank inside.
ink_height=0
wait_for_centred_message() {
    local wid=$1 width=$2 taller_than=$3 w h x y
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || fail "the program ended while its window was expected"
        if read -r w h x y < <(ink_box "$wid") && [ "${w:-0}" -gt 50 ] && [ "${w:-0}" -lt "$width" ] \
            && [ "$h" -gt "$taller_than" ]; then
            local left=$x right=$((width - x - w))
            if [ $((left - right)) -le 12 ] && [ $((right - left)) -le 12 ]; then
                ink_height=$h
                return 0
            fi
        fi
        sleep 0.05
    done
    fail "the message never appeared centred in a window $width wide"
}

window_size() { xwininfo -id "$1" | awk '/Width:/ {w=$NF} /Height:/ {h=$NF} END {print w, h}'; }

run_case() {
    local lang=$1 tag=$2 close=$3 wid width height
    LANG=$lang "${launch[@]}" >/dev/null 2>&1 &
    pid=$!
    wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^QORB Runtime$' 2>/dev/null | head -1) \
        || fail "[$tag] no window titled 'QORB Runtime' appeared"
    [ "$(xdotool getwindowname "$wid")" = "QORB Runtime" ] || fail "[$tag] title is '$(xdotool getwindowname "$wid")'"
    read -r width height < <(window_size "$wid")
    if [ "$mode" = linux ]; then
        [ "$width $height" = "600 300" ] || fail "[$tag] window is ${width}x$height"
        xprop -id "$wid" WM_CLASS | grep -q '"QORBRUNTIME"' || fail "[$tag] window class is not QORBRUNTIME"
    else
        # 600 x 300 is the whole window; this is what is left inside Wine's frame.
        [ "$width" -gt 560 ] && [ "$width" -le 600 ] && [ "$height" -gt 240 ] && [ "$height" -le 300 ] \
            || fail "[$tag] window is ${width}x$height"
    fi
    wait_for_centred_message "$wid" "$width" 0
    cp "$work/window.png" "$work/first-$tag.png"
    import -silent -window root "$shots/$mode-$tag.png"

    xdotool windowfocus --sync "$wid"
    xdotool key alt+slash alt+question
    # Wider, then narrow: the repaint at each width comes after the keys were handled.
    xdotool windowsize "$wid" 800 "$height"
    wait_for_centred_message "$wid" 800 0
    xdotool windowsize "$wid" 240 "$height"
    wait_for_centred_message "$wid" 240 "$ink_height"
    import -silent -window root "$shots/$mode-$tag-narrow.png"

    if [ "$close" = key ]; then
        xdotool windowfocus --sync "$wid"
        xdotool key alt+x
    else
        xdotool mousemove --window "$wid" 20 10 click 1
    fi
    for _ in $(seq 1 200); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$pid" 2>/dev/null && fail "[$tag] the menu command did not end the program"
    local status=0
    wait "$pid" || status=$?
    pid=""
    [ "$status" -eq 0 ] || fail "[$tag] exit code $status"
}

run_case ja_JP.UTF-8 ja key
run_case C en click

# The same window in two interface languages must not look the same.
difference=$(compare -metric AE "$work/first-ja.png" "$work/first-en.png" null: 2>&1 || true)
[ "${difference%% *}" != 0 ] || fail "the Japanese and the English window look the same"
echo "smoke ($mode): Japanese and English windows shown, accelerators inert, closed with exit code 0; screenshots in $shots"
