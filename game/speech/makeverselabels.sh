#!/usr/bin/env bash
# Writes the full-context labels of every half verse of the readings, as Open JTalk's front end
# makes them, into one file: a line "verse N upper" or "verse N lower" (N as in the readings,
# 0 for the 序歌), then the verse's labels, one a line. The times Open JTalk gives them are
# left out: they are the voice's own durations, which the game replaces with its reader's.
# usage: makeverselabels.sh OPEN_JTALK DICTIONARY VOICE READINGS OUTPUT
set -euo pipefail
open_jtalk=$1 dictionary=$2 voice=$3 readings=$4 output=$5
fail() { echo "makeverselabels: $*" >&2; exit 1; }

# Words Open JTalk reads its own way unless told, and how it is told: katakana make it take a
# word as the sounds written instead of as the word its dictionary knows best.
#   poem side  as the reading writes it  as Open JTalk is given it
hints=(
    "8 lower よおうじ よおウジ"       # 世を宇治: the う of 宇治 runs into a long お (yo o o ji)
    "8 lower いうなり イウなり"       # 言ふ: read いい
    "20 upper いまはた いまハタ"      # 今はた: は taken for the particle, read わ
    "35 lower はなぞむかしの ハナぞむかしの"  # 花ぞ: read わなぞ
    "69 lower たつたの タツタの"      # 竜田: read たった
    "96 upper はなさそう ハナさそう"  # 花誘ふ: read わなさそう
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out="$work/verselabels.txt"
: >"$out"
verses=0
while IFS=$'\t' read -r poem upper lower _; do
    case "$poem" in '#'* | '') continue ;; esac
    for side in upper lower; do
        if [ "$side" = upper ]; then text=$upper; else text=$lower; fi
        [ -n "$text" ] || fail "poem $poem has no $side verse in $readings"
        for hint in "${hints[@]}"; do
            read -r hpoem hside from to <<<"$hint"
            [ "$hpoem" = "$poem" ] && [ "$hside" = "$side" ] || continue
            # A hint that no longer finds its word would leave the verse to be misread.
            [[ "$text" == *"$from"* ]] || fail "the hint for poem $poem's $side verse finds no '$from' in '$text'"
            text=${text/"$from"/"$to"}
        done
        # A 、 between phrases makes the pause a reader makes there.
        text=${text//　/、}
        if ! printf '%s\n' "$text" | "$open_jtalk" -x "$dictionary" -m "$voice" -ot "$work/trace" >"$work/log" 2>&1; then
            cat "$work/log" >&2
            fail "open_jtalk failed on poem $poem's $side verse ('$text')"
        fi
        labels=$(sed -n '/^\[Output label\]$/,/^$/p' "$work/trace" | sed '1d;/^$/d' | cut -d' ' -f3)
        [ -n "$labels" ] || fail "open_jtalk gave no labels for poem $poem's $side verse ('$text')"
        printf 'verse %s %s\n%s\n' "$poem" "$side" "$labels" >>"$out"
        verses=$((verses + 1))
    done
done <"$readings"
[ "$verses" -gt 0 ] || fail "no verse in $readings"
# The old file stays until the new one is whole.
mkdir -p "$(dirname "$output")"
mv "$out" "$output"
