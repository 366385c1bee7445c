#!/usr/bin/env bash
# Plays one question read aloud by the built-in voice in the real game in a real X server, its
# sound going to the device-less sink: the game says on its standard output when it handed the
# verse to the voice, with each character's time in the voice, when the sink says the verse is
# heard, and when the strip wrote each character. The strip must come in the voice's order,
# each character at its sound's heard moment.
# usage: reading.sh VELMO XCLOSE SHOT_DIR
source "$(dirname "$0")/lib.sh"
velmo=$1 xclose=$2 shots=$3
mkdir -p "$shots" "$XDG_CONFIG_HOME/Velmo"
printf '[Reading]\nMode=voice-and-text\nVoice=synthesized\nVolumePercent=80\n' > "$XDG_CONFIG_HOME/Velmo/Velmo.conf"
# Five questions; the strip's own steps (0.8 s) are far slower than the voice, so a strip that
# ignored the voice would be seen at once.
printf '5,8,8,8\r\n' > "$work/VELKI1.DAT"
trace="$work/trace.txt"
cd "$work"
VELMO_AUDIO_SINK=null VELMO_READING_TRACE=1 "$velmo" >"$trace" &
pid=$!

main=$(wait_for_window 635 '*' "the main window")
board=$(open_board "$main")
xdotool key space
wait_until 30 grep -q '^voice: play ' "$trace" || fail "開始 handed nothing to the voice"
read -r _ _ poem half start times clip <<<"$(grep '^voice: play ' "$trace" | head -1)"
[ "$half" = upper ] || fail "the voice was handed a $half verse for a question"
IFS=, read -r -a at <<<"$times"
count=${#at[@]}
strip_full() { grep -q "^strip: $count " "$trace"; }
wait_until 30 strip_full || fail "the strip never showed all $count characters of poem $((poem + 1))"
wait_until 10 grep -q '^voice: heard ' "$trace" || fail "the voice's first sample never reached the sink"
read -r _ _ _ scheduled from heard handed <<<"$(grep '^voice: heard ' "$trace" | head -1)"
[ "$scheduled" -eq "$start" ] || fail "the sink sounded a clip for $scheduled, not the verse's $start"
[ "$from" -eq 0 ] || fail "the sink's first word of the verse was of its ${from}th ms"
shot reading-read
pick_every_card "$board"
close_game "$main"

# Each count of characters the strip showed, in order, when its last character's sound began.
# The strip is never early; its lateness is what a busy machine gives a timer.
worst=0 shown=0
while read -r _ n when; do
    [ "$n" -gt "$shown" ] || continue
    [ "$n" -le "$count" ] || break
    due=$((heard + ${at[n - 1]}))
    late=$((when - due))
    [ "$late" -ge 0 ] || fail "the strip showed $n characters ${late#-} ms before their sound"
    [ "$late" -le 250 ] || fail "the strip showed $n characters $late ms after their sound"
    [ "$late" -le "$worst" ] || worst=$late
    shown=$n
done < <(grep '^strip: ' "$trace")
[ "$shown" -eq "$count" ] || fail "the strip stopped at $shown of $count characters"
echo "smoke: poem $((poem + 1)) was read aloud, its $count characters at their heard sounds (latest by ${worst} ms; heard $((heard - scheduled)) ms after its moment, told $((handed - heard)) ms after)"
