#!/usr/bin/env bash
# Plays a one-question game of the real game to its end in a real X server, registers a
# name in the registration dialog, and saves a screenshot of the high-score window.
# usage: records.sh VELMO XCLOSE SHOT_DIR
source "$(dirname "$0")/lib.sh"
velmo=$1 xclose=$2 shots=$3
mkdir -p "$shots"
# One question, the verse shown at once: a game the settings file may ask for.
printf '1,8,8,0\r\n' > "$work/VELKI1.DAT"
start_game

main=$(wait_for_window 635 '*' "the main window")
open_menu "$main" s
xdotool key b
board=$(wait_for_window 637 386 "the board")
focus_window "$board"
xdotool key space
watch_strip_fill "$board" 1
# Picking stops at the dialog: a key while it opens only makes it wait longer for the name.
pick_every_card "$board"
dialog=$(wait_for_window 214 158 "the registration dialog")
[ "$(xdotool getwindowname "$dialog")" = "記録ボックス" ] || fail "the dialog's title is '$(xdotool getwindowname "$dialog")'"
focus_window "$dialog"
type_name "$dialog" "Player1"
shot records-dialog
# The name box has the focus; the next in the tab order is 記録する.
xdotool key Tab space

table=$(wait_for_window 489 263 "the high-score window")
[ "$(xdotool getwindowname "$table")" = "成績優秀者" ] || fail "the table's title is '$(xdotool getwindowname "$table")'"
shot records-table

[ "$(stat -c %s VELKI3.DAT)" -eq 35 ] || fail "VELKI3.DAT is $(stat -c %s VELKI3.DAT) bytes, not one record"
[ "$(head -c 18 VELKI3.DAT)" = "Player1           " ] || fail "the stored name is '$(head -c 18 VELKI3.DAT)'"

close_game "$main"
echo "smoke: a game was registered and the table shown; screenshots in $shots"
