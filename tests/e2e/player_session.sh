#!/usr/bin/env bash
# A player's whole session with the real program in a real X server, started the way a
# desktop starts it (through the launcher, in a fresh data folder): splash, main window, a
# five-question game played by digit keys, the registration dialog, the high-score window and
# its reset, the poem list, the version box and the confirmed exit; then every file the
# session left in the data folder is checked byte for byte.
# usage: player_session.sh LAUNCH_COMMAND XCLOSE SHOT_DIR [POEM_LIST]
#   LAUNCH_COMMAND  the launcher (a path, or a name on the PATH as a desktop entry gives it)
#   POEM_LIST       the poem list the launcher copies; when given, the copy is compared to it
source "$(dirname "$0")/../smoke/lib.sh"
launch=$1 xclose=$2 shots=$3 poemlist=${4:-}
mkdir -p "$shots"
began=$SECONDS

# A home of its own, so the player's real settings and data are never touched. The package
# test names an empty one (VELMO_E2E_HOME) that outlives the session, to see that removing the
# package leaves the player's files alone.
export HOME="${VELMO_E2E_HOME:-$work/home}"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
data="$XDG_DATA_HOME/velmo"
mkdir -p "$data"
[ -z "$(ls -A "$data")" ] || fail "the data folder $data is not empty"
# Five questions of eight cards, no false-touch limit worth the name, the verse shown at once.
printf '5,8,999,0\r\n' > "$data/VELKI1.DAT"

hex_of() { od -An -v -tx1 "$1" | tr -d ' \n'; }

# Opens a menu of the main window by its access key and waits for it, so the item's key
# reaches the open menu.
# The cards' ground colours as eight RRGGBB words, card 1 first. Cards are numbered column
# by column from the right, top row first; each is sampled just inside its top left corner.
card_lefts=(412 412 292 292 172 172 52 52)
card_tops=(60 212 60 212 60 212 60 212)
card_format=""
for k in 0 1 2 3 4 5 6 7; do
    card_format+="%[hex:p{$((card_lefts[k] + 3)),$((card_tops[k] + 3))}] "
done
card_colours() {
    import -silent -window "$1" "$work/board.ppm" 2>/dev/null || return 0
    convert "$work/board.ppm" -depth 8 -format "$card_format" info: 2>/dev/null
}
card_colour() { card_colours "$1" | awk -v n="$2" '{print $n}'; }

# --- Start: the launcher furnishes the data folder, then the splash and the main window.
"$launch" &
pid=$!
# The first start copies the shipped pictures beside the game as it starts; a loaded machine
# still gets a generous wait.
catch_splash "$shots/e2e-01-splash.png" 30

main=$(wait_for_window 635 '*' "the main window")
[ "$(xdotool getwindowname "$main")" = "百人一首" ] || fail "the main window's title is '$(xdotool getwindowname "$main")'"
shot e2e-02-main

# --- ゲーム開始 from the game menu, then five questions settled by digit keys.
open_menu "$main" s
xdotool key b
board=$(wait_for_title "百人一首かるたとりゲーム")
focus_window "$board"
shot e2e-03-board

faults=0
for question in 1 2 3 4 5; do
    # 開始 has the focus: after a settled question it deals the next one and starts it.
    xdotool key space
    if [ "$question" -gt 1 ]; then
        # The new deal turns every card white again; until then the last question's colours
        # would be taken for this one's.
        dealt=""
        for _ in $(seq 1 200); do
            [ "$(card_colours "$board" | tr ' ' '\n' | grep -c '^FFFFFF$')" -eq 8 ] && { dealt=yes; break; }
            sleep 0.025
        done
        [ -n "$dealt" ] || fail "question $question was never dealt"
    fi
    settled=""
    for digit in 1 2 3 4 5 6 7 8; do
        xdotool key "$digit"
        colour=FFFFFF
        for _ in $(seq 1 200); do
            # The right card of the last question opens the registration dialog over the
            # board, where it may hide the card: the dialog itself says the pick was right.
            if [ "$question" -eq 5 ] && windows_of "$pid" | awk '$2 == 214 && $3 == 158' | grep -q .; then
                colour=00FF00
                break
            fi
            colour=$(card_colour "$board" "$digit")
            [ -n "$colour" ] && [ "$colour" != FFFFFF ] && break
            sleep 0.025
        done
        case $colour in
            00FF00) settled=yes; break ;;
            FF00FF) faults=$((faults + 1)) ;;
            *) fail "card $digit of question $question turned '$colour' when taken" ;;
        esac
    done
    [ -n "$settled" ] || fail "no card of question $question was the right one"
    [ "$question" -eq 5 ] || shot "e2e-04-question-$question"
done

# --- The registration dialog after the fifth question, a typed name, the table.
dialog=$(wait_for_window 214 158 "the registration dialog")
[ "$(xdotool getwindowname "$dialog")" = "記録ボックス" ] || fail "the dialog's title is '$(xdotool getwindowname "$dialog")'"
focus_window "$dialog"
type_name "$dialog" "Player1"
shot e2e-05-registration
date_before=$(date +-%Y.%H:%M)
# The name box has the focus; the next in the tab order is 記録する.
xdotool key Tab space
table=$(wait_for_window 489 263 "the high-score window")
date_after=$(date +-%Y.%H:%M)
[ "$(xdotool getwindowname "$table")" = "成績優秀者" ] || fail "the table's title is '$(xdotool getwindowname "$table")'"
shot e2e-06-high-scores

records="$data/VELKI3.DAT"
[ -f "$records" ] || fail "no VELKI3.DAT was written"
[ "$(stat -c %s "$records")" -eq 35 ] || fail "VELKI3.DAT is $(stat -c %s "$records") bytes, not one record"
[ "$(head -c 18 "$records")" = "Player1           " ] || fail "the stored name is '$(head -c 18 "$records")'"
average=$(od -An -j18 -N4 -tf4 --endian=little "$records" | tr -d ' ')
awk -v a="$average" 'BEGIN { exit !(a > 0 && a < 60) }' || fail "the stored average time is $average seconds"
stored_faults=$(od -An -j22 -N2 -td2 --endian=little "$records" | tr -d ' ')
[ "$stored_faults" -eq "$faults" ] || fail "the record holds $stored_faults false touches; $faults were made"
stored_date=$(tail -c 11 "$records")
[ "$stored_date" = "$date_before" ] || [ "$stored_date" = "$date_after" ] \
    || fail "the record's date is '$stored_date', not '$date_before'"

# --- 初期化 has no access key: a click on it, as the player does. Command2 lies at
# (8, 232), 49 x 25 pixels, in the window. The table it shows again is empty, and so is the file.
xdotool mousemove --window "$table" 32 244 click 1
for _ in $(seq 1 200); do
    [ -f "$records" ] && [ ! -s "$records" ] && break
    sleep 0.025
done
[ -f "$records" ] && [ ! -s "$records" ] || fail "after 初期化 VELKI3.DAT is not an empty file"
shot e2e-07-high-scores-reset

# --- The poem list and the version box from the menus.
open_menu "$main" o
xdotool key s
list=$(wait_for_title "百人一首一覧")
shot e2e-08-poem-list
# Closed by its title bar's close box, as a window manager asks a window to close.
"$xclose" "$list"
wait_until_gone "$list" "the poem list"

open_menu "$main" h
xdotool key v
version=$(wait_for_title " バージョン情報")
shot e2e-09-version
focus_window "$version"
xdotool key Return
wait_until_gone "$version" "the version box"

# --- 終了 by Ctrl+X, confirmed with Return (はい is the default button).
focus_window "$main"
xdotool key --clearmodifiers ctrl+x
question=$(wait_for_title "「Velmo」Ver 2.0")
shot e2e-10-exit-question
focus_window "$question"
xdotool key Return
for _ in $(seq 1 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.025
done
kill -0 "$pid" 2>/dev/null && fail "the game did not end when the exit was confirmed"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "the game exited with status $status"

# --- The data folder: the settings as they were, the table empty, nothing else but what the
# launcher put there.
[ "$(hex_of "$data/VELKI1.DAT")" = "352c382c3939392c300d0a" ] || fail "VELKI1.DAT now holds $(hex_of "$data/VELKI1.DAT")"
[ "$(hex_of "$data/VELKI2.DAT")" = "302c320d0a" ] || fail "VELKI2.DAT holds $(hex_of "$data/VELKI2.DAT")"
[ -f "$records" ] && [ ! -s "$records" ] || fail "VELKI3.DAT is no longer an empty file"
if [ -n "$poemlist" ]; then
    cmp -s "$poemlist" "$data/ichirun.txt" || fail "the poem list in the data folder differs from $poemlist"
fi
for n in $(seq 1 100); do
    for picture in "U$n.JPG" "A$n.JPG"; do
        [ "$(head -c 3 "$data/$picture" 2>/dev/null | od -An -tx1 | tr -d ' ')" = ffd8ff ] \
            || fail "the picture $picture is missing or not a JPEG"
    done
done
unexpected=$(ls -A "$data" | grep -Ev '^(ichirun\.txt|[UA]([1-9][0-9]?|100)\.JPG|VELKI[123]\.DAT|VELKI3\.DAT\.lock)$' || true)
[ -z "$unexpected" ] || fail "unexpected files in the data folder: $unexpected"

echo "e2e: a whole session played ($faults false touches, average $average s) in $((SECONDS - began)) s; screenshots in $shots"
