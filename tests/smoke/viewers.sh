#!/usr/bin/env bash
# Settles a question of the real game in a real X server with the shipped pictures and poem
# list in its folder, opens the poem and poet pictures and the poem list, and saves
# screenshots of them.
# usage: viewers.sh VELMO XCLOSE SHOT_DIR PICTURE_TOOL POEM_LIST
source "$(dirname "$0")/lib.sh"
velmo=$1 xclose=$2 shots=$3 pictures=$4 poemlist=$5
mkdir -p "$shots"
QT_QPA_PLATFORM=offscreen "$pictures" "$work" >/dev/null || fail "the picture tool failed"
cp "$poemlist" "$work/ichirun.txt"
printf '5,8,8,0\r\n' > "$work/VELKI1.DAT"
start_game

main=$(wait_for_window 635 '*' "the main window")
board=$(settle_a_question "$main")
focus_window "$board"
xdotool key u
poem=$(wait_for_title "歌について")
focus_window "$board"
xdotool key a
poet=$(wait_for_title "作者について")
shot viewers-pictures

open_menu "$main" o
xdotool key s
list=$(wait_for_title "百人一首一覧")
shot viewers-list

close_game "$main"
echo "smoke: both pictures and the poem list opened; screenshots in $shots"
