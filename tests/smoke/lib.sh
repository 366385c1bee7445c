# Shared steps of the smoke tests: the real game in a real X server, driven like a player.
# A script sources this with "$0" "$@" still set; it re-runs itself in a new X server once.
set -euo pipefail

if [ -z "${VELMO_SMOKE_IN_X:-}" ]; then
    export VELMO_SMOKE_IN_X=1
    . "$(dirname "${BASH_SOURCE[0]}")/../xserver.sh"
    status=0
    run_in_x_server 1280x1024x24 "$0" "$@" || status=$?
    exit "$status"
fi
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
unset QT_QPA_PLATFORM
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
fi

pid=""
work=$(mktemp -d)
# The game's per-user files (its history, the toolbar's layout) go to the test's own folder,
# never to those of whoever runs the tests.
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
cleanup() {
    if [ -n "$pid" ]; then kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Visible top-level windows of the game as "id width height x y" lines.
windows_of() {
    for id in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
        xwininfo -id "$id" 2>/dev/null | awk -v id="$id" '
            /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
            /Width:/ {w=$NF} /Height:/ {h=$NF} END {print id, w, h, x, y}'
    done
}

window_count() { windows_of "$pid" | wc -l; }
more_windows_than() { [ "$(window_count)" -gt "$1" ]; }
no_more_windows_than() { [ "$(window_count)" -le "$1" ]; }

window_shown() { xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
window_gone() { ! window_shown "$1"; }
# Waits until the window $1, described as $2, is no longer shown.
wait_until_gone() {
    wait_until 10 window_gone "$1" || fail "$2 was still shown"
}

# The colour of one pixel of a window, as RRGGBB.
pixel_of() {
    import -silent -window "$1" -crop "1x1+$2+$3" -depth 8 -format '%[hex:p{0,0}]' info: 2>/dev/null
}

# Waits for a visible window of the game of the given client size; prints its id.
wait_for_window() {
    local width=$1 height=$2 what=$3 id=""
    for _ in $(seq 1 400); do
        kill -0 "$pid" 2>/dev/null || fail "the game ended before $what appeared"
        id=$(windows_of "$pid" | awk -v w="$width" -v h="$height" '$2 == w && (h == "*" || $3 == h) {print $1}' | head -1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.025
    done
    fail "$what never appeared"
}

# Gives a window the keyboard, as clicking into it would.
focus_window() {
    xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"
}

# Ink in an area of a window: how many pixels of window $1, in the area $2 (WxH+X+Y), are not
# of the ground colour $3.
ink_in() {
    import -silent -window "$1" -crop "$2" +repage png:- 2>/dev/null |
        convert png:- -fill black +opaque "$3" -fill white -opaque "$3" \
            -format '%[fx:round((1-mean)*w*h)]' info: 2>/dev/null
}

# Types the name $2 into the registration dialog $1 that has the keyboard. The dialog takes no
# typing until the keyboard has rested for a moment after it opened (keys still coming from
# the board are no name), so the name is typed again, over what the box holds, until it shows.
type_name() {
    local dialog=$1 text=$2 began=$SECONDS typed ink
    while [ $((SECONDS - began)) -lt 20 ]; do
        xdotool key ctrl+a BackSpace
        xdotool type --delay 40 "$text"
        typed=$SECONDS
        while [ $((SECONDS - typed)) -lt 2 ]; do
            ink=$(ink_in "$dialog" 139x12+59+107 white) # the name box
            # A text cursor alone is a few pixels; a name is hundreds.
            [ "${ink:-0}" -gt 40 ] && return 0
            sleep 0.1
        done
    done
    fail "the name box never showed the typed name"
}

# Starts the game in a fresh folder (its settings files go there).
start_game() {
    cd "$work"
    "$velmo" &
    pid=$!
}

# Closes the game through its main window and checks that it ends cleanly.
close_game() {
    "$xclose" "$1"
    wait_until 10 process_gone "$pid" || fail "the game did not end when its main window was closed"
    local status=0
    wait "$pid" || status=$?
    pid=""
    [ "$status" -eq 0 ] || fail "the game exited with status $status"
}

# Saves the screen to $shots/$1.png once it holds still, two looks in a row alike, so that
# what the game is painting is in the picture whole. A screen that keeps moving (a verse
# coming character by character) is saved as it is after a few seconds: it is only a picture.
shot() {
    local began=$SECONDS last="" now
    while :; do
        import -silent -window root -depth 8 "$work/screen.ppm" 2>/dev/null || fail "the screen could not be read"
        now=$(md5sum <"$work/screen.ppm")
        [ "$now" != "$last" ] || break
        [ $((SECONDS - began)) -lt 5 ] || break
        last=$now
        sleep 0.1
    done
    convert "$work/screen.ppm" "$shots/$1.png"
}

# Prints the id of a visible window of the game with the given title, if one is shown.
window_titled() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && { echo "$id"; return 0; }
    done
    return 0
}

# Waits for a visible window of the game with the given title; prints its id.
wait_for_title() {
    local title=$1 id=""
    for _ in $(seq 1 400); do
        kill -0 "$pid" 2>/dev/null || fail "the game ended before the window '$title' appeared"
        id=$(window_titled "$title")
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.025
    done
    fail "the window '$title' never appeared"
}

# Opens the board from the game menu and gives it the keyboard; prints the board's id.
open_board() {
    local main=$1 board
    open_menu "$main" s
    xdotool key b
    board=$(wait_for_title "百人一首かるたとりゲーム")
    focus_window "$board"
    echo "$board"
}

# The colour, as RRGGBB, of the ground of card $2 (1 to 8) on the board $1, near its top
# left corner, clear of its text. The cards go column by column from the right, top row first.
card_colour() {
    local column=$((($2 - 1) / 2)) row=$((($2 - 1) % 2))
    pixel_of "$1" $((416 - 120 * column)) $((64 + 152 * row))
}

# True once the digit key for card $2 of the board $1 was taken: the card turned magenta (a
# false touch) or green (the right card), or the game opened a window at the end of its game
# (more than $3 windows), which may cover the board.
card_taken() {
    case "$(card_colour "$1" "$2")" in FF00FF | 00FF00) return 0 ;; esac
    more_windows_than "$3"
}

# Picks the cards of the board $1 by digit keys, each once its predecessor was taken, until
# the right one turns green or the game opens a window at its end. Eight cards and a
# false-touch limit of eight: trying every digit settles the question.
pick_every_card() {
    local board=$1 windows digit
    windows=$(window_count)
    for digit in 1 2 3 4 5 6 7 8; do
        xdotool key "$digit"
        wait_until 10 card_taken "$board" "$digit" "$windows" || fail "the board never took the key $digit"
        more_windows_than "$windows" && return 0
        [ "$(card_colour "$board" "$digit")" != 00FF00 ] || return 0
    done
    fail "no card of the eight was the right one"
}

# Opens the board from the game menu, starts the question and picks by digit keys until
# the question is settled; prints the board's id.
settle_a_question() {
    local main=$1 board
    board=$(open_board "$main")
    shot game-dealt
    xdotool key space
    watch_strip_fill "$board" 1
    pick_every_card "$board"
    echo "$board"
}

# Watches the strip of the board $1 while a question is revealed, until it has grown $2
# times without ever shrinking: a verse shown all at once grows once, a stalled one never.
watch_strip_fill() {
    local board=$1 wanted=$2 last=0 growths=0 ink began=$SECONDS
    while [ $((SECONDS - began)) -lt 20 ]; do
        kill -0 "$pid" 2>/dev/null || fail "the game ended during the reveal"
        # The upper-verse strip, Label09, on its pale green ground: the more of the verse
        # shown, the more ink.
        ink=$(ink_in "$board" 17x337+544+12 '#C0FFC0')
        [ -n "$ink" ] || fail "the board's strip could not be read"
        if [ "$ink" -lt "$last" ]; then fail "the strip lost characters during the reveal"; fi
        if [ "$ink" -gt "$last" ]; then
            growths=$((growths + 1))
            last=$ink
            [ "$growths" -ge "$wanted" ] && return 0
        fi
        sleep 0.05
    done
    fail "the upper verse grew $growths times in 20 seconds, not step by step"
}

# The splash lives a quarter of a second: stop the game as soon as its window is there and let
# it run in small steps until it has painted its grey ground, then save the screen to $1.
# $2 is how many seconds the splash may take to come (a first start paints pictures first).
catch_splash() {
    local picture=$1 patience=${2:-10} splash="" painted="" began=$SECONDS
    while [ $((SECONDS - began)) -lt "$patience" ]; do
        kill -0 "$pid" 2>/dev/null || fail "the game ended before its splash appeared"
        splash=$(windows_of "$pid" | awk '$2 == 422 && $3 == 191 {print $1}' | head -1)
        [ -n "$splash" ] && break
        sleep 0.005
    done
    [ -n "$splash" ] || fail "the splash window never appeared"
    kill -STOP "$pid"
    for _ in $(seq 1 200); do
        if [ "$(pixel_of "$splash" 3 3)" = "C0C0C0" ]; then painted=yes; break; fi
        kill -CONT "$pid"; sleep 0.002; kill -STOP "$pid"
        xwininfo -id "$splash" >/dev/null 2>&1 || break
    done
    [ -n "$painted" ] || fail "the splash never painted its background"
    import -silent -window root "$picture"
    kill -CONT "$pid"
}

# Opens a menu of the main window by its access key and waits until it is shown.
# Leaves the key and the number of windows before it in menu_key and menu_windows_before,
# for close_menu.
open_menu() {
    local main=$1 key=$2 before
    focus_window "$main"
    before=$(window_count)
    xdotool key --clearmodifiers "alt+$key"
    wait_until 10 more_windows_than "$before" || fail "the menu of Alt+$key never opened"
    menu_key=$key menu_windows_before=$before
}

# Opens the submenu of the open menu by its access key $1 and waits until it is shown.
open_submenu() {
    [ -n "${menu_key:-}" ] || fail "open_submenu without a menu that open_menu opened"
    xdotool key "$1"
    wait_until 10 more_windows_than $((menu_windows_before + 1)) \
        || fail "the submenu $1 of Alt+$menu_key never opened"
}

# Chooses the item of access key $1 in the open menu (or its open submenu), where choosing
# opens no window, and waits until the menus have closed.
choose_in_menu() {
    [ -n "${menu_key:-}" ] || fail "choose_in_menu without a menu that open_menu opened"
    xdotool key "$1"
    wait_until 10 no_more_windows_than "$menu_windows_before" \
        || fail "the menus of Alt+$menu_key stayed open after choosing $1"
    menu_key=""
}

# Closes the menu that open_menu opened with Escape and waits until its window is gone.
close_menu() {
    [ -n "${menu_key:-}" ] || fail "close_menu without a menu that open_menu opened"
    xdotool key Escape
    wait_until 10 no_more_windows_than "$menu_windows_before" \
        || fail "the menu of Alt+$menu_key was still open 10 s after Escape"
    menu_key=""
}
