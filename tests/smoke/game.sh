#!/usr/bin/env bash
# Plays one question of the real game in a real X server: opens the board from the game
# menu, presses Start, watches the upper verse come character by character, picks by digit
# keys until the question is settled, and saves screenshots of the board.
# usage: game.sh VELMO XCLOSE SHOT_DIR
source "$(dirname "$0")/lib.sh"
velmo=$1 xclose=$2 shots=$3
mkdir -p "$shots"
# Five questions, a character every 0.2 seconds.
printf '5,8,8,2\r\n' > "$work/VELKI1.DAT"
start_game

main=$(wait_for_window 635 '*' "the main window")
board=$(open_board "$main")
shot game-dealt
xdotool key space
watch_strip_fill "$board" 3
shot game-revealing
pick_every_card "$board"
shot game-settled
green=$(convert "$shots/game-settled.png" -fill black +opaque '#00FF00' -fill white -opaque '#00FF00' \
        -format '%[fx:mean*w*h]' info:)
[ "${green%.*}" -gt 1000 ] || fail "no card turned green: the question was not settled"

close_game "$main"
echo "smoke: a question was played to its right card; screenshots in $shots"
