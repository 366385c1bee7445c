#!/usr/bin/env bash
# Chooses the one-sound poems under 練習 → 出題範囲 in the real game, plays that practice game to
# its end in a real X server, and saves a screenshot of the practice summary that takes the
# registration dialog's place; no registration dialog opens and the top-ten file is never written.
# usage: practice.sh VELMO XCLOSE SHOT_DIR
source "$(dirname "$0")/lib.sh"
velmo=$1 xclose=$2 shots=$3
mkdir -p "$shots"
# Ten questions asked of a set of seven, eight cards, no false-touch limit, the verse at once.
printf '10,8,999,0\r\n' > "$work/VELKI1.DAT"
start_game

main=$(wait_for_window 635 '*' "the main window")
open_menu "$main" p
open_submenu s # 出題範囲
choose_in_menu 1 # 一字決まり
board=$(open_board "$main")

# Seven questions, and then the summary: a game asking all ten would wait for an eighth.
for question in 1 2 3 4 5 6 7; do
    focus_window "$board"
    xdotool key space
    watch_strip_fill "$board" 1
    pick_every_card "$board"
done
summary=$(wait_for_title "練習の結果")
# The registration dialog, by its title or its size, shown at any time the game could open it:
# beside the summary, or once the summary has ended the practice.
registration_dialog_shown() {
    [ -n "$(window_titled "記録ボックス")" ] || [ -n "$(windows_of "$pid" | awk '$2 == 214 && $3 == 158')" ]
}
! registration_dialog_shown || fail "a practice game opened the registration dialog"
shot practice-summary

# 閉じる, as Esc does, ends the practice: the summary and the board go.
focus_window "$summary"
xdotool key Escape
wait_until_gone "$summary" "the summary, after Esc,"
wait_until_gone "$board" "the board, after the summary's Esc,"
! registration_dialog_shown || fail "the registration dialog opened after the practice summary"
[ ! -e VELKI3.DAT ] || fail "a practice game reached the top-ten file"

close_game "$main"
echo "smoke: a one-sound practice game ended in its summary; screenshot in $shots"
