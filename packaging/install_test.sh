#!/usr/bin/env bash
# Installs the build into a folder of its own, checks the files, and starts the installed
# launcher (on Qt's offscreen platform) twice: in a fresh data folder it furnishes the folder
# and starts the installed game; in a folder holding the player's own poem list and picture
# it replaces neither and adds nothing.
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

# Starts the installed launcher with a home of its own and waits until the game, starting,
# has created its settings files.
launch() {
    export HOME="$work/$1" XDG_DATA_HOME="$work/$1/share" XDG_CONFIG_HOME="$work/$1/config"
    data="$XDG_DATA_HOME/velmo"
    QT_QPA_PLATFORM=offscreen "$work/prefix/bin/velmo-launch" &
    pid=$!
    for _ in $(seq 1 1200); do
        [ -e "$data/VELKI2.DAT" ] && break
        kill -0 "$pid" 2>/dev/null || fail "the installed game ended at start"
        sleep 0.025
    done
    [ -e "$data/VELKI2.DAT" ] || fail "the installed game never started in $data"
    kill -0 "$pid" 2>/dev/null || fail "the installed game ended at start"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
}

launch fresh
cmp -s "$root/game/resources/data/ichirun.txt" "$data/ichirun.txt" || fail "the launcher did not put the poem list in $data"
for picture in U1.JPG U100.JPG A1.JPG A100.JPG; do
    [ -s "$data/$picture" ] || fail "the launcher did not paint $picture"
done

mkdir -p "$work/own/share/velmo"
printf 'my own list\r\n' > "$work/own/share/velmo/Ichirun.TXT"
printf 'my own picture' > "$work/own/share/velmo/U1.JPG"
launch own
[ "$(cat "$data/Ichirun.TXT")" = "$(printf 'my own list\r\n')" ] || fail "the player's own poem list was changed"
[ "$(cat "$data/U1.JPG")" = "my own picture" ] || fail "the player's own picture was changed"
extra=$(ls -A "$data" | grep -Evx 'Ichirun\.TXT|U1\.JPG|VELKI[12]\.DAT' || true)
[ -z "$extra" ] || fail "the launcher added to a furnished data folder: $extra"
echo "install: the installed launcher furnishes a new data folder and leaves a player's own files alone"
