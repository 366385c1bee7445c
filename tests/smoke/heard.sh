#!/usr/bin/env bash
# Plays questions read aloud by the built-in voice in the real game, in a real X server, through
# a real sound server: a private PulseAudio daemon whose null sink stands for the speakers. A
# recorder of that sink's monitor places every frame heard on CLOCK_MONOTONIC, and each clip the
# game played (which its trace keeps) is found in that recording. Held against what was heard:
# - where the game said each verse would be heard;
# - when the strip wrote each character (never before its sound; late only by what a busy
#   machine gives a timer);
# - what each take counted from: the heard onset of its deciding sound;
# - and no dropout inside a clip (of more than 5 ms, up to its last character's sound: the
#   game may cut what follows, as the next question's voice takes over).
# usage: heard.sh VELMO XCLOSE HEARD_CAPTURE HEARD_ANALYZE SHOT_DIR
source "$(dirname "$0")/lib.sh"
velmo=$1 xclose=$2 capture=$3 analyze=$4 shots=$5
. "$(dirname "$0")/../support/soundserver.sh"

# The bounds, in ms, and why:
# - the game's heard moments come from the server's play-out position read at each request
#   and are whole milliseconds; the recorder places frames to well under a millisecond (its
#   click test); the sink renders in blocks of a few ms. So a verse's heard moment, and a
#   take's deciding moment, are within HeardBound of the recording.
HeardBound=10
# - the strip is written by a timer at the sound's heard moment, and a timer is never early:
#   a write before the recorded sound by more than the heard bound is a strip ahead of the
#   sound. Late is what a busy machine gives the game's thread; a strip that ignored the heard
#   moment would trail by the sink's whole buffer and more, or lead it.
StripLateBound=250

recorder=""
heard_cleanup() {
    if [ -n "$recorder" ]; then kill "$recorder" 2>/dev/null || true; fi
    soundserver_stop "$work/sound" || true
    cleanup
}
trap heard_cleanup EXIT

soundserver_start "$work/sound" >/dev/null || fail "the sound server did not start"
mkdir -p "$shots" "$XDG_CONFIG_HOME/Velmo" "$work/clips"
printf '[Reading]\nMode=voice-and-text\nVoice=synthesized\nVolumePercent=80\n' > "$XDG_CONFIG_HOME/Velmo/Velmo.conf"
# A false-touch limit no two questions of picks in turn can reach: the game is never lost.
printf '5,8,99,8\r\n' > "$work/VELKI1.DAT"

"$capture" --sink velmo_null --out "$work/heard.wav" --timing "$work/heard.txt" --seconds 300 \
    >"$work/capture.out" 2>&1 &
recorder=$!
recording() { [ "$(stat -c %s "$work/heard.wav" 2>/dev/null || echo 0)" -gt 48044 ]; }
wait_until 20 recording || fail "the recorder recorded nothing: $(cat "$work/capture.out")"

trace="$work/trace.txt"
cd "$work"
VELMO_READING_TRACE="$work/clips" "$velmo" >"$trace" &
pid=$!
main=$(wait_for_window 635 '*' "the main window")
board=$(open_board "$main")

questions=2
for q in $(seq 1 "$questions"); do
    xdotool key space
    plays() { [ "$(grep -c '^voice: play ' "$trace")" -ge "$q" ]; }
    wait_until 30 plays || fail "開始 of question $q handed nothing to the voice"
    read -r _ _ poem _ start times clip <<<"$(grep '^voice: play ' "$trace" | sed -n "${q}p")"
    IFS=, read -r -a at <<<"$times"
    count=${#at[@]}
    [ "$count" -le 21 ] || count=21
    # All of this question's verse, written by its reveal (a right pick writes it whole too).
    strip_full() {
        awk -v q="$q" -v n="$count" '/^voice: play / { plays++ } plays == q && $1 == "strip:" && $2 == n { full = 1 }
                                     END { exit !full }' "$trace"
    }
    wait_until 30 strip_full || fail "the strip never showed all $count characters of poem $((poem + 1))"
    [ "$q" -gt 1 ] || shot heard-read
    pick_every_card "$board"
    takes() { [ "$(grep -c '^take: ' "$trace")" -ge "$q" ]; }
    wait_until 10 takes || fail "question $q settled without a take"
done
close_game "$main"
kill -TERM "$recorder"
wait "$recorder" || fail "the recorder failed: $(cat "$work/capture.out")"
recorder=""
soundserver_stop "$work/sound"

read -r _ _ origin <<<"$(grep '^trace: origin ' "$trace")"
[ -n "$origin" ] || fail "the trace gave no origin"
# ms on the game's clock (whole ms, the middle of the millisecond) to ns on CLOCK_MONOTONIC, and back.
to_ns() { echo $((origin + $1 * 1000000 + 500000)); }
ms_since_origin() { awk -v ns="$1" -v o="$origin" 'BEGIN { printf "%.3f", (ns - o) / 1e6 }'; }

worst_heard=0 worst_take=0 worst_strip=0
for q in $(seq 1 "$questions"); do
    read -r _ _ poem _ start times clip <<<"$(grep '^voice: play ' "$trace" | sed -n "${q}p")"
    IFS=, read -r -a at <<<"$times"
    read -r _ _ _ scheduled from heard _ <<<"$(grep "^voice: heard $clip " "$trace" | head -1)"
    [ -n "$heard" ] || fail "the output never said when clip $clip was heard"
    [ "$from" -eq 0 ] || fail "the output's first word of clip $clip was of its ${from}th ms"
    [ -f "$work/clips/clip-$clip.wav" ] || fail "the trace kept no clip $clip"
    "$analyze" --recording "$work/heard.wav" --timing "$work/heard.txt" --clip "$work/clips/clip-$clip.wav" \
        --expected-ns "$(to_ns "$heard")" --search-ms 1500 --min-gap-ms 5 \
        --until-ms $((${at[${#at[@]} - 1]} + 50)) >"$work/analysis-$q.txt" \
        || fail "clip $clip was not found in the recording: $(cat "$work/analysis-$q.txt")"
    heard_ns=$(awk '$1 == "heard_ns" { print $2 }' "$work/analysis-$q.txt")
    score=$(awk '$1 == "score" { print $2 }' "$work/analysis-$q.txt")
    read -r _ gaps longest <<<"$(grep '^gaps ' "$work/analysis-$q.txt")"
    awk -v s="$score" 'BEGIN { exit !(s >= 0.8) }' || fail "clip $clip matched its recording poorly (score $score)"
    [ "$gaps" -eq 0 ] || fail "clip $clip had $gaps dropouts in what was heard, the longest $longest ms"
    onset=$(ms_since_origin "$heard_ns") # the clip's first sample as recorded, on the game's clock
    off=$(awk -v a="$heard" -v b="$onset" 'BEGIN { printf "%.1f", a + 0.5 - b }')
    awk -v d="$off" -v l="$HeardBound" 'BEGIN { exit !(d <= l && -d <= l) }' \
        || fail "the game said clip $clip is heard at $heard ms, the recording heard it at $onset ($off ms)"
    worst_heard=$(awk -v d="$off" -v w="$worst_heard" 'BEGIN { d = d < 0 ? -d : d; print (d > w ? d : w) }')

    # The strip's writes of this question: from its play to the next one.
    shown=0
    while read -r _ n when; do
        [ "$n" -gt "$shown" ] || continue
        [ "$n" -le "${#at[@]}" ] || break
        late=$(awk -v w="$when" -v o="$onset" -v a="${at[n - 1]}" 'BEGIN { printf "%.1f", w + 0.5 - (o + a) }')
        awk -v d="$late" -v l="$HeardBound" 'BEGIN { exit !(d >= -l) }' \
            || fail "question $q: the strip showed $n characters ${late#-} ms before their sound was heard"
        awk -v d="$late" -v l="$StripLateBound" 'BEGIN { exit !(d <= l) }' \
            || fail "question $q: the strip showed $n characters $late ms after their sound was heard"
        worst_strip=$(awk -v d="$late" -v w="$worst_strip" 'BEGIN { print (d > w ? d : w) }')
        shown=$n
    done < <(awk -v s="$start" -v q="$q" '/^voice: play / { plays++ } plays == q && /^strip: / { print }' "$trace")
    [ "$shown" -ge 1 ] || fail "question $q: the strip wrote nothing"

    read -r _ tpoem deciding decidingMs timedFrom <<<"$(grep '^take: ' "$trace" | sed -n "${q}p")"
    [ "$tpoem" = "$poem" ] || fail "question $q's take was of poem $tpoem, its verse of poem $poem"
    [ "$timedFrom" -eq 1 ] || fail "question $q's take did not count from the sound (kind $timedFrom)"
    off=$(awk -v t="$decidingMs" -v o="$onset" -v a="${at[deciding - 1]}" 'BEGIN { printf "%.1f", t + 0.5 - (o + a) }')
    awk -v d="$off" -v l="$HeardBound" 'BEGIN { exit !(d <= l && -d <= l) }' \
        || fail "question $q's take counted from $off ms off the heard onset of its deciding sound"
    worst_take=$(awk -v d="$off" -v w="$worst_take" 'BEGIN { d = d < 0 ? -d : d; print (d > w ? d : w) }')
done
latency=$(awk '$1 == "latency_ms" { print $2 }' "$work/heard.txt")
echo "smoke: $questions questions read aloud through a sound server and recorded: each verse heard within ${worst_heard} ms of where the game said, each take's deciding moment within ${worst_take} ms of its heard sound, the strip at most ${worst_strip} ms after it, no dropout (the recording's own offset ${latency} ms, subtracted)"
