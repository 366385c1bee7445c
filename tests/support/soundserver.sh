#!/usr/bin/env bash
# A private PulseAudio server for one test or benchmark: its only sink, velmo_null, is no sound
# card but a clock that consumes 48 kHz stereo at the real-time pace, and its monitor source
# gives back every frame played. It needs no D-Bus, no desktop session, no sound card and no
# display, and runs as root as well (as in CI). Each server lives in a folder of its own, with
# its socket, cookie, state and log there, so servers of tests run at once never meet.
#
# Sourced:  . soundserver.sh; soundserver_start DIR; ...; soundserver_stop
#           soundserver_start exports PULSE_SERVER and the rest to the caller's environment, so
#           every client the caller starts (the game, pactl, the recorder) finds the server.
# Called:   eval "$(soundserver.sh start DIR)"; ...; soundserver.sh stop DIR
#           start prints the same exports as shell lines; the server outlives the call.
#
# DIR must be empty or absent; it is made private (0700) and removed by nobody here: it holds
# the server's log, which a failing test may want to show.

# How long a server may take to answer on a loaded machine, and to end once told to.
SOUNDSERVER_START_SECONDS=${SOUNDSERVER_START_SECONDS:-30}
SOUNDSERVER_STOP_SECONDS=${SOUNDSERVER_STOP_SECONDS:-10}

soundserver_start() {
    local dir=${1:?soundserver_start: a folder for the server is needed}
    if ! command -v pulseaudio >/dev/null || ! command -v pactl >/dev/null; then
        echo "soundserver: pulseaudio and pactl are not installed (scripts/deps installs them)" >&2
        return 1
    fi
    mkdir -p -- "$dir" || return 1
    dir=$(cd -- "$dir" && pwd) || return 1
    if [ -e "$dir/native" ] || [ -e "$dir/pid" ]; then
        echo "soundserver: $dir already holds a server's files; give each server a folder of its own" >&2
        return 1
    fi
    # The path goes into the server's start-up script: a quote or a line break in it could
    # load modules of its own choosing. mktemp's names and the like pass.
    if [[ ! "$dir" =~ ^[A-Za-z0-9._/+-]+$ ]]; then
        echo "soundserver: the folder's path may hold only letters, digits and . _ / + -: $dir" >&2
        return 1
    fi
    # A socket path longer than a sockaddr_un holds would be cut short where the server binds it.
    if [ "${#dir}" -gt 90 ]; then
        echo "soundserver: the folder's path is too long for a socket: $dir" >&2
        return 1
    fi
    chmod 700 "$dir" || return 1
    mkdir -m 700 -p "$dir/runtime" "$dir/state" || return 1

    # The socket needs no cookie: it lives in this private folder, so only its owner (and
    # root) can reach it, and a cookie would be one more file the server looks for under HOME.
    # The sink never rewinds: its monitor hands each frame over once, as it is rendered, and a
    # new stream is mixed in after what is already rendered (the sink's latency, some 5 ms while
    # the recorder listens), as every client's timing says. A sink that rewinds holds its
    # monitor's frames back for as long as it might render them again, and, idle, renders
    # seconds ahead: a recorder that joined it lost its first second and a half.
    cat >"$dir/server.pa" <<PA
load-module module-null-sink sink_name=velmo_null rate=48000 channels=2 format=s16le norewinds=1 sink_properties=device.description=velmo_null
load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1 auth-cookie-enabled=0
set-default-sink velmo_null
PA
    # Clients never start a server of their own (a desktop's, or the default one): a client
    # that cannot reach this one must fail, not find another. Their cookie stays here too.
    printf 'autospawn = no\ncookie-file = %s/cookie\n' "$dir" >"$dir/client.conf"

    # The server without DISPLAY, so it never asks X to launch a D-Bus session for it, and
    # without the caller's bus, so it never registers on a desktop's. HOME is the folder: what
    # the server still looks for there (its default cookie) is looked for in the folder.
    # No real-time or high priority: those ask rtkit over D-Bus. No CPU limit: on a loaded
    # machine its watchdog could end the server mid-test.
    (
        cd "$dir" || exit 1
        exec env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u PULSE_SERVER \
            HOME="$dir" XDG_CONFIG_HOME="$dir/state" XDG_RUNTIME_DIR="$dir/runtime" \
            PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/state" \
            pulseaudio -n -F "$dir/server.pa" --daemonize=no --system=no --exit-idle-time=-1 \
                --disallow-exit --use-pid-file=no --realtime=no --high-priority=no --no-cpu-limit \
                --log-target=stderr
    ) </dev/null >"$dir/server.log" 2>&1 &
    echo $! >"$dir/pid"

    export PULSE_SERVER="unix:$dir/native"
    export PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/state"
    export PULSE_CLIENTCONFIG="$dir/client.conf" PULSE_COOKIE="$dir/cookie"
    SOUNDSERVER_DIR=$dir

    local pid began=$SECONDS
    pid=$(cat "$dir/pid")
    until timeout 5 pactl info >/dev/null 2>&1; do
        if ! soundserver_alive "$pid"; then
            wait "$pid" 2>/dev/null || true
            rm -f "$dir/pid"
            echo "soundserver: the PulseAudio server ended at start-up; it said:" >&2
            cat "$dir/server.log" >&2
            soundserver_forget
            return 1
        fi
        if [ $((SECONDS - began)) -ge "$SOUNDSERVER_START_SECONDS" ]; then
            echo "soundserver: the PulseAudio server in $dir did not answer within ${SOUNDSERVER_START_SECONDS} s; it said:" >&2
            cat "$dir/server.log" >&2
            soundserver_stop "$dir"
            return 1
        fi
        sleep 0.1
    done
    # Answering is not enough: the script's modules load before the socket's, but check the
    # sink by name all the same, since every client of the tests plays to it by that name.
    if ! timeout 5 pactl list short sinks 2>/dev/null | grep -q $'\tvelmo_null\t'; then
        echo "soundserver: the server in $dir has no sink velmo_null; it said:" >&2
        cat "$dir/server.log" >&2
        soundserver_stop "$dir"
        return 1
    fi
}

# Ends the server started in DIR (by default the last one this shell started) and waits for it,
# for SOUNDSERVER_STOP_SECONDS at most before killing it outright.
soundserver_stop() {
    local dir=${1:-${SOUNDSERVER_DIR:-}}
    [ -n "$dir" ] && [ -f "$dir/pid" ] || return 0
    local pid began=$SECONDS
    pid=$(cat "$dir/pid")
    if [[ "$pid" =~ ^[0-9]+$ ]] && soundserver_is_ours "$pid" "$dir"; then
        kill -TERM "$pid" 2>/dev/null || true
        while soundserver_alive "$pid" && [ $((SECONDS - began)) -lt "$SOUNDSERVER_STOP_SECONDS" ]; do
            sleep 0.05
        done
        if soundserver_alive "$pid"; then
            echo "soundserver: the server in $dir did not end within ${SOUNDSERVER_STOP_SECONDS} s; killing it" >&2
            kill -KILL "$pid" 2>/dev/null || true
        fi
        # Reaps it where this shell started it; elsewhere it is not this shell's child.
        wait "$pid" 2>/dev/null || true
    fi
    rm -f "$dir/pid"
    [ "$dir" != "${SOUNDSERVER_DIR:-}" ] || soundserver_forget
}

# True while the process PID is the server of DIR: a pid file outliving its server must not
# have another process ended in its place.
soundserver_is_ours() {
    local pid=$1 dir=$2
    [ -r "/proc/$pid/cmdline" ] || return 1
    tr '\0' '\n' <"/proc/$pid/cmdline" | grep -qxF -- "$dir/server.pa"
}

# True while PID runs: an ended child of this shell stays a zombie until it is waited for,
# and kill -0 still finds it.
soundserver_alive() {
    local state=""
    [ -r "/proc/$1/stat" ] || return 1
    read -r _ _ state _ <"/proc/$1/stat" 2>/dev/null || return 1
    [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

soundserver_forget() {
    if [ "${PULSE_SERVER:-}" = "unix:${SOUNDSERVER_DIR:-}/native" ]; then
        unset PULSE_SERVER PULSE_RUNTIME_PATH PULSE_STATE_PATH PULSE_CLIENTCONFIG PULSE_COOKIE
    fi
    unset SOUNDSERVER_DIR
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    case "${1:-}" in
    start)
        [ $# -eq 2 ] || { echo "usage: $0 start DIR | stop DIR" >&2; exit 2; }
        soundserver_start "$2" >&2 || exit 1
        printf 'export PULSE_SERVER=%q PULSE_RUNTIME_PATH=%q PULSE_STATE_PATH=%q PULSE_CLIENTCONFIG=%q PULSE_COOKIE=%q\n' \
            "$PULSE_SERVER" "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH" "$PULSE_CLIENTCONFIG" "$PULSE_COOKIE"
        ;;
    stop)
        [ $# -eq 2 ] || { echo "usage: $0 start DIR | stop DIR" >&2; exit 2; }
        soundserver_stop "$(cd -- "$2" 2>/dev/null && pwd || echo "$2")"
        ;;
    *)
        echo "usage: $0 start DIR | stop DIR" >&2
        exit 2
        ;;
    esac
fi
