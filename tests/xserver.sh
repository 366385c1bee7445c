# Sourced by the tests that need a real X server.
#
# run_in_x_server SCREEN COMMAND...: runs COMMAND with DISPLAY naming a new Xvfb of the given
# screen (WIDTHxHEIGHTxDEPTH) and returns its status; the server is gone when it returns.
#
# Display numbers are not handed out in order (as xvfb-run -a and -displayfd alone do): a
# server that is still shutting down, say the previous test's on a loaded machine, removes its
# socket files on the way out, and a new server that took over its number is left with no
# socket and unreachable. A number drawn at random from a wide range is never one that was
# just used; a number a live server holds makes the new server exit at once, and another is
# drawn. -displayfd is only the signal that the server accepts connections.
run_in_x_server() {
    local screen=$1
    shift
    local dir server display="" tries=0
    dir=$(mktemp -d)
    while [ -z "$display" ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 20 ]; then
            echo "Xvfb did not start:" >&2
            cat "$dir/log" >&2
            rm -rf "$dir"
            return 1
        fi
        : >"$dir/display"
        # -noreset: by default the server starts itself over whenever its last client leaves,
        # and a client that connects meanwhile (the game after the check below, or after a
        # screenshot) is dropped.
        Xvfb ":$((1000 + RANDOM % 30000))" -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset \
            3>"$dir/display" 2>"$dir/log" &
        server=$!
        local waited=0
        # A loaded machine can take a while to start a server; one that never says it is
        # ready within a minute is stuck.
        while kill -0 "$server" 2>/dev/null && [ "$waited" -lt 600 ]; do
            # Only a whole line counts: the number is written with its line end.
            if read -r display <"$dir/display"; then
                break
            fi
            display=""
            sleep 0.1
            waited=$((waited + 1))
        done
        # Ready by its own word is not always ready for a client on a loaded machine: the
        # game's first connection was refused now and then. Wait until a client gets in.
        if [ -n "$display" ]; then
            waited=0
            until xdpyinfo -display ":$display" >/dev/null 2>&1; do
                if [ "$waited" -ge 300 ] || ! kill -0 "$server" 2>/dev/null; then
                    display=""
                    break
                fi
                sleep 0.1
                waited=$((waited + 1))
            done
            [ "$waited" -eq 0 ] || echo "Xvfb took $waited tries to let a client in" >&2
        fi
        if [ -z "$display" ]; then
            kill "$server" 2>/dev/null
            wait "$server" 2>/dev/null || true
        fi
    done
    local status=0
    env -u XAUTHORITY DISPLAY=":$display" "$@" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "the X server :$display said:" >&2
        cat "$dir/log" >&2
        kill -0 "$server" 2>/dev/null && echo "(it is still running)" >&2
        ls -l "/tmp/.X11-unix/X$display" >&2 2>&1 || true
    fi
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null || true
    rm -rf "$dir"
    return "$status"
}
