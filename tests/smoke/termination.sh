#!/usr/bin/env bash
# A logout's SIGTERM ends the real game as 終了 does. Another program holds the history for the
# whole run; the game plays a two-question game in a real X server and is sent SIGTERM while
# its registration dialog waits for a name, in a loop of its own. It must end within a
# deadline with status 0, its two answers kept in the file beside the history; once the lock
# is gone, the next start writes them into the history.
# usage: termination.sh VELMO XCLOSE HISTORY_WRITER HISTORY_HOLDER
source "$(dirname "$0")/lib.sh"
velmo=$1 xclose=$2 writer=$3 holder=$4
# Two questions, eight cards, no false-touch limit, the verse shown at once.
printf '2,8,999,0\r\n' > "$work/VELKI1.DAT"

history="$XDG_DATA_HOME/Velmo/Velmo/history.db"
pending="$history.pending"
mkdir -p "$(dirname "$history")"
# One answer in it already: the history is whole before the other program locks it.
"$writer" "$history" 1 0 || fail "the history could not be made"

# The other program keeps its lock until its standard input, the pipe on descriptor 7, ends.
mkfifo "$work/hold"
"$holder" "$history" <"$work/hold" >"$work/holder.out" &
holder_pid=$!
exec 7>"$work/hold"
trap 'exec 7>&-; kill "$holder_pid" 2>/dev/null || true; cleanup' EXIT
lock_held() { grep -qx held "$work/holder.out"; }
wait_until 20 lock_held || fail "the other program never took the history's lock"

start_game
main=$(wait_for_window 635 '*' "the main window")
board=$(open_board "$main")
xdotool key space
watch_strip_fill "$board" 1
pick_every_card "$board"
# The first answer waits out the lock, about two seconds, and the game says it cannot record.
# Its notice is a window of the game: the second question is played once it is there, so that
# only the registration dialog can be the window the last pick opens.
wait_for_title "Velmo" >/dev/null
focus_window "$board"
xdotool key space
watch_strip_fill "$board" 1
pick_every_card "$board"
wait_for_window 214 158 "the registration dialog" >/dev/null

ending=$SECONDS
kill -TERM "$pid"
# The last write waits about two seconds for the lock, whatever the other program does.
wait_until 15 process_gone "$pid" || fail "the game was still running 15 s after SIGTERM"
took=$((SECONDS - ending))
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "the game exited with status $status after SIGTERM, not 0 as after 終了"
kept=$(grep -c '^a ' "$pending" 2>/dev/null || true)
[ "${kept:-0}" = 2 ] || fail "the file beside the history keeps ${kept:-no} answers, not the 2 played"

# The lock gone, the next start writes what was kept: the seed answer and the two played.
exec 7>&-
wait "$holder_pid" || fail "the other program failed to let the history go"
start_game
main=$(wait_for_window 635 '*' "the main window")
answers="$work/answers.csv"
answer_lines() {
    rm -f "$answers"
    timeout 20 "$velmo" --export-history "$answers" >/dev/null 2>&1 || true
    lines=$(awk 'END {print NR}' "$answers" 2>/dev/null || echo none)
    [ "$lines" = 4 ]
}
wait_until 20 answer_lines || fail "the history's export has ${lines:-no} lines, not a header and the 3 answers"
close_game "$main"
echo "smoke: SIGTERM ended the game within $((took + 1)) s with status 0; its answers were kept," \
    "then written at the next start"
