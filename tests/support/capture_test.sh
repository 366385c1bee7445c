#!/usr/bin/env bash
# The recorder of what is heard, in a private sound server: clicks whose moments its own
# playback stream knows must be recorded at those moments; a second server in another folder
# leaves the first alone; a missing sink is said plainly; and a recording ended by SIGTERM
# keeps every frame it had, with their moments.
# usage: capture_test.sh HEARD_CAPTURE
set -euo pipefail
capture=$1
if ! command -v pulseaudio >/dev/null || ! command -v pactl >/dev/null; then
    echo "SKIP: PulseAudio is not installed (scripts/deps installs it)"
    exit 77
fi
. "$(dirname "$0")/soundserver.sh"

work=$(mktemp -d)
recorder=""
cleanup() {
    if [ -n "$recorder" ]; then kill "$recorder" 2>/dev/null || true; fi
    soundserver_stop "$work/second"
    soundserver_stop "$work/first"
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    if [ -f "$work/first/server.log" ]; then cat "$work/first/server.log" >&2; fi
    exit 1
}
# The figure $1 of the "name value" lines in the file $2.
figure() { awk -v name="$1" '$1 == name { print $2 }' "$2"; }
# True when |$1| <= $2, for decimal numbers.
within() { awk -v v="$1" -v limit="$2" 'BEGIN { exit !(v <= limit && -v <= limit) }'; }

soundserver_start "$work/first" || fail "the sound server did not start"
first=$PULSE_SERVER
# In a subshell, so this shell's clients stay with the first server.
(soundserver_start "$work/second" && pactl info | grep -qF "Server String: unix:$work/second/native") \
    || fail "a second server in another folder did not start"
pactl info | grep -qF "Server String: $first" || fail "the second server took the first one's place"

if "$capture" --sink missing_sink --out "$work/none.wav" --timing "$work/none.txt" 2>"$work/missing.err"; then
    fail "recording a sink that is not there succeeded"
fi
grep -q "no sink 'missing_sink'" "$work/missing.err" || fail "a missing sink was not told: $(cat "$work/missing.err")"
[ ! -e "$work/none.wav" ] || fail "a recording that never began left a file behind"

# A busy machine delays a reading, never a frame's moment: the clicks are judged against the
# line through all readings, so the limits hold under load. They are loose all the same: the
# recorder's own error is a few hundredths of a millisecond at the median, but the clicks'
# moments come from the playback stream's interpolated clock, which wanders by up to a
# millisecond in its first seconds. What they catch is a recorder off by the sink's latency
# (some 5 ms) or more.
"$capture" --click-test --seconds 6 --out "$work/clicks.wav" --timing "$work/clicks.txt" >"$work/clicks.out" \
    || fail "the click test failed: $(cat "$work/clicks.out")"
played=$(figure clicks_played "$work/clicks.out")
heard=$(figure clicks_heard "$work/clicks.out")
median=$(figure offset_ms_median "$work/clicks.out")
p95=$(figure offset_ms_p95_abs "$work/clicks.out")
[ "$played" -ge 10 ] || fail "only $played clicks were played in 6 s"
[ "$heard" -ge $((played - 1)) ] || fail "only $heard of $played clicks were heard"
within "$median" 2 || fail "the clicks were recorded $median ms from their moments at the median"
within "$p95" 5 || fail "one click in twenty was recorded $p95 ms or more from its moment"
[ "$(figure rate "$work/clicks.txt")" = 48000 ] || fail "the timing file has no rate"

# Ended by SIGTERM once a second is on disk: what it had is written, header and moments.
"$capture" --out "$work/term.wav" --timing "$work/term.txt" 2>"$work/term.err" &
recorder=$!
began=$SECONDS
until [ "$(stat -c %s "$work/term.wav" 2>/dev/null || echo 0)" -gt 96044 ]; do
    [ $((SECONDS - began)) -lt 30 ] || fail "the recorder wrote less than a second in 30 s"
    kill -0 "$recorder" 2>/dev/null || fail "the recorder ended by itself: $(cat "$work/term.err")"
    sleep 0.1
done
kill -TERM "$recorder"
status=0
wait "$recorder" || status=$?
recorder=""
[ "$status" -eq 0 ] || fail "the recorder ended with status $status after SIGTERM: $(cat "$work/term.err")"
frames=$(figure frames "$work/term.txt")
[ "$frames" -ge 48000 ] || fail "the timing file counts $frames frames"
[ "$(stat -c %s "$work/term.wav")" -eq $((44 + 2 * frames)) ] || fail "the recording does not hold the $frames frames its timing counts"
[ "$(od -An -tu4 -j40 -N4 "$work/term.wav" | tr -d ' ')" -eq $((2 * frames)) ] || fail "the recording's header was not finished"

echo "heard_capture: $heard of $played clicks heard, $median ms from their moments at the median, $p95 ms at the 95th percentile"
