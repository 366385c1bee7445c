# Steps every script of the real program's tests shares, on X or on Wayland.

# Waits, for at most $1 seconds, until the command after it succeeds; fails (status 1) when
# the time runs out.
wait_until() {
    local limit=$1 began=$SECONDS
    shift
    until "$@"; do
        [ $((SECONDS - began)) -lt "$limit" ] || return 1
        sleep 0.05
    done
}

process_gone() { ! kill -0 "$1" 2>/dev/null; }
