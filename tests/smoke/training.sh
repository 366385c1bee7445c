#!/usr/bin/env bash
# Turns on 決まり字を表示 in the 練習 menu of the real game, plays a two-question game in a real
# X server, and opens 練習の記録 on the history the game left; saves screenshots of the board's
# feedback after a right pick and of the 練習の記録 window.
# usage: training.sh VELMO XCLOSE SHOT_DIR
source "$(dirname "$0")/lib.sh"
velmo=$1 xclose=$2 shots=$3
mkdir -p "$shots"
# Two questions, eight cards, no false-touch limit (trying every card may touch seven wrong
# ones a question), the verse shown at once.
printf '2,8,999,0\r\n' > "$work/VELKI1.DAT"
start_game

main=$(wait_for_window 635 '*' "the main window")
open_menu "$main" p
choose_in_menu k # 決まり字を表示
board=$(open_board "$main")

# The line of figures between the rows of cards, on the board's grey.
feedback_ink() { ink_in "$board" 457x21+48+186 '#C0C0C0'; }
feedback_shown() { [ "$(feedback_ink)" -gt 200 ]; }

for question in 1 2; do
    xdotool key space
    watch_strip_fill "$board" 1
    [ "$(feedback_ink)" -eq 0 ] || fail "question $question shows feedback before its pick"
    pick_every_card
    if [ "$question" -eq 1 ]; then
        wait_until 10 feedback_shown || fail "no feedback after the right pick"
        shot training-feedback
    fi
done

# The game is over: decline the registration, as Esc does. The dialog takes no key until the
# keyboard has rested a moment after it opened, so Esc is pressed again, less often than that,
# until the dialog goes.
dialog=$(wait_for_window 214 158 "the registration dialog")
began=$SECONDS
while window_shown "$dialog"; do
    [ $((SECONDS - began)) -lt 20 ] || fail "the registration dialog stayed after Esc"
    focus_window "$dialog"
    xdotool key Escape
    sleep 0.8
done

history="$XDG_DATA_HOME/Velmo/Velmo/history.db"
[ -s "$history" ] || fail "the game left no history at $history"

open_menu "$main" p
xdotool key r
progress=$(wait_for_title "練習の記録")
# Wait until the window has painted more than its ground.
progress_painted() { [ "$(ink_in "$progress" 300x300+0+0 white)" -gt 1000 ]; }
wait_until 10 progress_painted || fail "the 練習の記録 window never painted"
shot training-progress

close_game "$main"
echo "smoke: 決まり字 feedback shown, 練習の記録 opened on a real history; screenshots in $shots"
