#!/usr/bin/env bash
# Plays a short 一人取り in the real game in a real X server, as a player would: no time to
# memorise, the reading at ×2, three cards a side whose poems are read first. The game says on
# its standard output where each card read lies on the screen; the test clicks it as its upper
# verse begins, and the match ends in its results once the field is empty.
# usage: match.sh VELMO XCLOSE SHOT_DIR
source "$(dirname "$0")/lib.sh"
velmo=$1 xclose=$2 shots=$3
mkdir -p "$shots" "$XDG_CONFIG_HOME/Velmo"
printf '[Match]\nMemorizeSeconds=0\nSpeedPercent=200\nSendCards=false\nShowKimarijiChanges=true\n' \
    > "$XDG_CONFIG_HOME/Velmo/Velmo.conf"
trace="$work/trace.txt"
cd "$work"
VELMO_MATCH_DEAL=field-first:3 "$velmo" >"$trace" &
pid=$!

main=$(wait_for_window 635 '*' "the main window")
open_menu "$main" p
xdotool key m # 一人取り...
dialog=$(wait_for_title "一人取り")
focus_window "$dialog"
xdotool key Return # 開始

uppers() { grep -c '^match: upper ' "$trace" || true; }
taken=0
for reading in 1 2 3 4 5 6; do
    wait_until 60 eval '[ "$(uppers)" -ge '"$reading"' ]' || fail "the reading never reached poem $reading"
    line=$(grep '^match: upper ' "$trace" | sed -n "${reading}p")
    read -r _ _ poem what x y <<<"$line"
    [ "$what" = card ] || fail "poem $poem, read $reading of the field's six, has no card: $line"
    xdotool mousemove "$x" "$y" click 1
    taken=$((taken + 1))
    # After the click: a picture waits for the screen to hold still, longer than a card can
    # wait to be taken.
    [ "$reading" -ne 2 ] || shot match-take
done
wait_until 60 grep -q '^match: ended' "$trace" || fail "the match did not end once its field was empty"
summary=$(wait_for_title "一人取り　結果")
shot match-results

focus_window "$summary"
xdotool key Escape
wait_until_gone "$summary" "the results, after Esc,"
close_game "$main"

# Every poem read went into the history, each a line of the export, taken: the six of the field.
answers="$work/answers.csv"
match_lines() {
    rm -f "$answers"
    timeout 20 "$velmo" --export-history "$answers" >/dev/null 2>&1 || true
    lines=$(grep -c '一人取り' "$answers" 2>/dev/null || echo none)
    [ "$lines" = 6 ]
}
wait_until 20 match_lines || fail "the history's export has ${lines:-no} lines of 一人取り, not the 6 poems read"
echo "smoke: a short 一人取り was played to its results ($taken cards taken); screenshots in $shots"
