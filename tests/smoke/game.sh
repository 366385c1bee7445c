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
board=$(settle_a_question "$main")
shot game-settled
green=$(convert "$shots/game-settled.png" -fill black +opaque '#00FF00' -fill white -opaque '#00FF00' \
        -format '%[fx:mean*w*h]' info:)
[ "${green%.*}" -gt 1000 ] || fail "no card turned green: the question was not settled"

close_game "$main"
echo "smoke: a question was played to its right card; screenshots in $shots"
