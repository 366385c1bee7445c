#!/usr/bin/env bash
# Turns on 決まり字を表示 in the 練習 menu of the real game, plays a two-question game in a real
# X server, checks that both answers reached the history, and opens 練習の記録 on it, where the
# poems played take the colours of their times; saves screenshots of the board's feedback
# after a right pick and of the 練習の記録 window.
# usage: training.sh VELMO XCLOSE SHOT_DIR
source "$(dirname "$0")/lib.sh"
velmo=$1 xclose=$2 shots=$3
mkdir -p "$shots"
# Two questions, eight cards, no false-touch limit (trying every card may touch seven wrong
# ones a question), the verse shown at once.
printf '2,8,999,0\r\n' > "$work/VELKI1.DAT"
start_game

main=$(wait_for_window 635 '*' "the main window")

# Pixels of the window $1 in the colours of the timed bands, 〜0.3秒 to 1.5秒〜.
timed_band_pixels() {
    import -silent -window "$1" png:- 2>/dev/null | convert png:- -format %c histogram:info:- 2>/dev/null |
        awk 'toupper($0) ~ /#(5E9FD6|A9D3EC|FEE890|FCA55D|E2553F)/ {sum += $1} END {print sum + 0}'
}
# Opens 練習の記録 from the 練習 menu; prints its id.
open_progress() {
    open_menu "$main" p
    xdotool key r
    wait_for_title "練習の記録"
}

# 練習の記録 over no history, for what it paints in the bands' colours with no poem asked:
# its legend's swatches. Taken once two looks agree, so a window still being laid out does
# not set the mark too low.
progress=$(open_progress)
legend_pixels=""
legend_steady() {
    local now
    now=$(timed_band_pixels "$progress")
    [ "$now" -gt 0 ] && [ "$now" = "$legend_pixels" ] && return 0
    legend_pixels=$now
    return 1
}
wait_until 10 legend_steady || fail "the 練習の記録 window never painted its legend steadily"
"$xclose" "$progress"
wait_until_gone "$progress" "the 練習の記録 window, closed,"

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
    pick_every_card "$board"
    if [ "$question" -eq 1 ]; then
        wait_until 10 feedback_shown || fail "no feedback after the right pick"
        shot training-feedback
    fi
done

# The game is over: decline the registration, as Esc does. The dialog takes no key until the
# keyboard has rested half a second after it opened, and a key before then only restarts that
# wait: Esc is pressed again only once the last one has visibly done nothing for a second.
dialog=$(wait_for_window 214 158 "the registration dialog")
began=$SECONDS
while window_shown "$dialog"; do
    [ $((SECONDS - began)) -lt 20 ] || fail "the registration dialog stayed after Esc"
    focus_window "$dialog"
    xdotool key Escape
    wait_until 2 window_gone "$dialog" || true
done

# Every answer of the game reaches the history: the export lists one line for each, under its
# header. The game writes them on a thread of its own, so they may come a moment later.
answers="$work/answers.csv"
answer_lines() {
    rm -f "$answers"
    timeout 20 "$velmo" --export-history "$answers" >/dev/null 2>&1 || true
    lines=$(awk 'END {print NR}' "$answers" 2>/dev/null || echo none)
    [ "$lines" = 3 ]
}
wait_until 20 answer_lines || fail "the history's export has ${lines:-no} lines, not a header and the 2 answers played"

# 練習の記録 shows the poems just played in the colours of their times, beyond its legend's.
progress=$(open_progress)
history_painted() { [ "$(timed_band_pixels "$progress")" -gt $((legend_pixels + 200)) ]; }
wait_until 10 history_painted \
    || fail "練習の記録 shows $(timed_band_pixels "$progress") pixels in the timed bands' colours, $legend_pixels with no history"
shot training-progress

close_game "$main"
echo "smoke: 決まり字 feedback shown, 練習の記録 opened on a real history; screenshots in $shots"
