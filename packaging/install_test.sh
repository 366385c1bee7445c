#!/usr/bin/env bash
# Installs the build into a folder of its own, checks the files, and starts the installed
# launcher (on Qt's offscreen platform) in several data folders: a fresh one it furnishes with
# copies of the shipped poem list and pictures before the installed game starts; in one holding
# the player's own poem list and pictures it replaces none of them and adds no second picture
# for their numbers; and with the shipped pictures gone (a broken install) it paints them.
# usage: install_test.sh BUILD_DIR SOURCE_ROOT
set -euo pipefail
build=$1 root=$2
work=$(mktemp -d)
pid=""
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
"$root/packaging/check_install.sh" "$work/prefix" "$root"

# Starts the installed launcher with a home of its own $1 (and the game's arguments after it)
# and waits until the game, starting, has created its settings files, and the pictures,
# furnished beside the game's start-up and U1.JPG last, are all there.
launch() {
    export HOME="$work/$1" XDG_DATA_HOME="$work/$1/share" XDG_CONFIG_HOME="$work/$1/config"
    data="$XDG_DATA_HOME/velmo"
    QT_QPA_PLATFORM=offscreen "$work/prefix/bin/velmo-launch" "${@:2}" &
    pid=$!
    # Painting all two hundred pictures at the lowest priority, on a machine busy with other
    # tests, takes a while: minutes in the sanitizer build.
    local deadline=$((SECONDS + 420))
    until [ -e "$data/VELKI2.DAT" ] && [ -e "$data/U1.JPG" ]; do
        kill -0 "$pid" 2>/dev/null || fail "the installed game ended at start"
        [ "$SECONDS" -lt "$deadline" ] || break
        sleep 0.05
    done
    [ -e "$data/VELKI2.DAT" ] || fail "the installed game never started in $data"
    [ -e "$data/U1.JPG" ] || fail "the launcher never finished the pictures in $data"
    kill -0 "$pid" 2>/dev/null || fail "the installed game ended at start"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
}

shipped="$work/prefix/share/velmo/pictures"
# Every picture of the data folder is a byte-for-byte copy of the shipped one, and the set is
# complete but for the numbers named (which the player's own pictures stand for).
copies_of_shipped() {
    local picture name
    for picture in "$shipped"/*.JPG; do
        name=${picture##*/}
        if [[ " $* " == *" ${name%.JPG} "* ]]; then
            [ ! -e "$data/$name" ] || fail "the launcher added $name beside the player's own picture"
        else
            cmp -s "$picture" "$data/$name" || fail "$data/$name is not a copy of the shipped picture"
        fi
    done
}

# A mark on one shipped picture tells a copy from a picture painted again.
printf 'shipped' >> "$shipped/A50.JPG"
# An argument for Qt leaves the game in its data folder.
launch fresh -style Fusion
cmp -s "$root/game/resources/data/ichirun.txt" "$data/ichirun.txt" || fail "the launcher did not put the poem list in $data"
copies_of_shipped
extra=$(ls -A "$data" | grep -Evx 'ichirun\.txt|[UA]([1-9][0-9]?|100)\.JPG|VELKI[12]\.DAT' || true)
[ -z "$extra" ] || fail "the launcher put more than the poem list and the pictures in a new data folder: $extra"

mkdir -p "$work/own/share/velmo"
printf 'my own list\r\n' > "$work/own/share/velmo/Ichirun.TXT"
printf 'my own picture' > "$work/own/share/velmo/U1.JPG"
launch own
[ "$(cat "$data/Ichirun.TXT")" = "$(printf 'my own list\r\n')" ] || fail "the player's own poem list was changed"
[ "$(cat "$data/U1.JPG")" = "my own picture" ] || fail "the player's own picture was changed"
extra=$(ls -A "$data" | grep -Evx 'Ichirun\.TXT|U1\.JPG|VELKI[12]\.DAT' || true)
[ -z "$extra" ] || fail "the launcher added to a furnished data folder: $extra"

# Pictures of the player's own under names the game finds whatever their case, in a folder
# not yet furnished: the rest of the set is copied around them.
mkdir -p "$work/some/share/velmo"
printf 'poem twelve' > "$work/some/share/velmo/u12.bmp"
printf 'poem five' > "$work/some/share/velmo/U5.jpg"
printf 'poet seven' > "$work/some/share/velmo/a7.Jpeg"
launch some
[ "$(cat "$data/u12.bmp")$(cat "$data/U5.jpg")$(cat "$data/a7.Jpeg")" = "poem twelvepoem fivepoet seven" ] \
    || fail "the player's own pictures were changed"
copies_of_shipped U12 U5 A7
own=$(ls -A "$data" | grep -iE '^(u12|u5|a7)\.' | LC_ALL=C sort | xargs)
[ "$own" = "U5.jpg a7.Jpeg u12.bmp" ] || fail "the launcher added pictures beside the player's own: $own"

# A broken install without its pictures: the launcher paints them as the build does.
rm -r "$shipped"
launch broken
for picture in U1.JPG U100.JPG A1.JPG A100.JPG; do
    [ "$(head -c 3 "$data/$picture" 2>/dev/null | od -An -tx1 | tr -d ' ')" = ffd8ff ] \
        || fail "without the shipped pictures the launcher did not paint $picture"
done
# The command line's answers are the game's own: a file it names is where the user stands,
# and no data folder is made for it.
export HOME="$work/terminal" XDG_DATA_HOME="$work/terminal/share" XDG_CONFIG_HOME="$work/terminal/config"
mkdir -p "$work/terminal/here"
(cd "$work/terminal/here" && "$work/prefix/bin/velmo-launch" --export-poems poems.csv >/dev/null) \
    || fail "velmo-launch --export-poems failed"
[ "$(wc -l < "$work/terminal/here/poems.csv")" -eq 101 ] || fail "velmo-launch --export-poems did not write where it was asked"
[ ! -e "$XDG_DATA_HOME/velmo" ] || fail "velmo-launch --export-poems made a data folder"

echo "install: the installed launcher furnishes a new data folder from the shipped pictures (painting them when they are gone), leaves a player's own files alone and passes the command line to the game"
