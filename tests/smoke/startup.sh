#!/usr/bin/env bash
# Starts the real game as a player does, waits for the splash and then the main window,
# saves a screenshot of each and closes the game through its main window.
# usage: startup.sh VELMO XCLOSE SHOT_DIR
source "$(dirname "$0")/lib.sh"
velmo=$1 xclose=$2 shots=$3
mkdir -p "$shots"
start_game

catch_splash "$shots/startup-splash.png"

main=$(wait_for_window 635 '*' "the main window")
title=$(xdotool getwindowname "$main")
[ "$title" = "百人一首" ] || fail "main window title is '$title'"
[ -z "$(windows_of "$pid" | awk '$2 == 422 && $3 == 191')" ] || fail "the splash is still shown beside the main window"
[ "$(windows_of "$pid" | wc -l)" -eq 1 ] || fail "more than the main window is shown after start-up"
shot startup-main

[ "$(od -An -tx1 VELKI1.DAT | tr -d ' \n')" = "352c382c382c340d0a" ] || fail "VELKI1.DAT holds $(od -An -tx1 VELKI1.DAT)"
[ "$(od -An -tx1 VELKI2.DAT | tr -d ' \n')" = "302c320d0a" ] || fail "VELKI2.DAT holds $(od -An -tx1 VELKI2.DAT)"

close_game "$main"
echo "smoke: splash and main window shown; screenshots in $shots"
