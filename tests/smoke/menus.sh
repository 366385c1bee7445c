#!/usr/bin/env bash
# Opens every top-level menu of the real game's main window once, by its access key, and
# saves a screenshot of each open menu.
# usage: menus.sh VELMO XCLOSE SHOT_DIR
source "$(dirname "$0")/lib.sh"
velmo=$1 xclose=$2 shots=$3
mkdir -p "$shots"
start_game

main=$(wait_for_window 635 '*' "the main window")
for menu in s:game v:display t:special d:records o:options p:training h:help; do
    key=${menu%%:*} name=${menu#*:}
    open_menu "$main" "$key"
    shot "menu-$name"
    close_menu
done

close_game "$main"
echo "smoke: every top-level menu opened; screenshots in $shots"
