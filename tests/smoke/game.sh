#!/usr/bin/env bash
# Plays one question of the real game in a real X server: opens the board from the game
# menu, presses Start, picks by digit keys until the question is settled, and saves a
# screenshot of the settled board.
# usage: game.sh VELMO XCLOSE SHOT_DIR
source "$(dirname "$0")/lib.sh"
velmo=$1 xclose=$2 shots=$3
mkdir -p "$shots"
start_game

main=$(wait_for_window 635 '*' "the main window")
focus_window "$main"
xdotool key --clearmodifiers alt+s
sleep 0.3
xdotool key b
board=$(wait_for_window 637 386 "the board")
[ "$(xdotool getwindowname "$board")" = "百人一首かるたとりゲーム" ] || fail "the board's title is '$(xdotool getwindowname "$board")'"
focus_window "$board"
shot game-dealt

# Start has the focus when the board opens.
xdotool key space
sleep 0.5
# Eight cards and a false-touch limit of eight: trying every digit settles the question.
for digit in 1 2 3 4 5 6 7 8; do
    xdotool key "$digit"
    sleep 0.15
done
shot game-settled
green=$(convert "$shots/game-settled.png" -fill black +opaque '#00FF00' -fill white -opaque '#00FF00' \
        -format '%[fx:mean*w*h]' info:)
[ "${green%.*}" -gt 1000 ] || fail "no card turned green: the question was not settled"

close_game "$main"
echo "smoke: a question was played to its right card; screenshots in $shots"
