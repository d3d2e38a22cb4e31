#!/usr/bin/env bash
# Runs qnr-client under a private Xvfb with the generated assets: the window
# must be 1280x720 and titled "Quennar Client", standard output must carry the
# two start-up lines, and the program must end with status 0 both on
# Logo+Escape and when the window is asked to close.
# Usage: client_window.sh QNR_CLIENT ASSET_DIR CLOSE_HELPER
# Exit 77 (skipped) when the assets have not been generated.
set -u
client=$(realpath "$1")
assets=$(realpath -m "$2")
close_helper=$(realpath "$3")

if [ ! -f "$assets/buffers/sample_terrain.raw.zst" ] || [ ! -f "$assets/fonts/Gudea-Regular.bin" ]; then
    echo "SKIP: no generated assets in $assets"
    exit 77
fi
for tool in Xvfb xdotool xwininfo; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb_pid=
client_pid=
cleanup() {
    [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    for f in "$work"/*.out "$work"/*.err; do
        [ -f "$f" ] && { echo "--- $f"; cat "$f"; }
    done
    exit 1
}

# A private display: the first free number from 90 on.
display=
for n in $(seq 90 199); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
        Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 50); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            sleep 0.1
        done
        if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
            display=":$n"
            break
        fi
        xvfb_pid=
    fi
done
[ -n "$display" ] || fail "could not start Xvfb"
export DISPLAY=$display

# Writes the configuration for one run; the argument is the window table.
write_config() {
    cat >"$work/qnr.toml" <<TOML
code_log_level = "trace"
code_log_fileline = false
[window]
$1
[graphics.renderer]
asset_path = "$assets"
[network]
server_socket_addr = "127.0.0.1:5555"
TOML
}

# Starts the client and waits for its window; sets client_pid and window.
start_client() {
    local name=$1
    (cd "$work" && exec "$client" qnr.toml >"$work/$name.out" 2>"$work/$name.err") &
    client_pid=$!
    window=
    for _ in $(seq 100); do
        window=$(xdotool search --name '^Quennar Client$' 2>/dev/null | head -n 1)
        [ -n "$window" ] && break
        kill -0 "$client_pid" 2>/dev/null || fail "$name: client exited before showing its window"
        sleep 0.1
    done
    [ -n "$window" ] || fail "$name: no window titled 'Quennar Client'"
    # The quit hint is the last start-up output before the input loop.
    for _ in $(seq 100); do
        grep -q '^Press and release <LOGO>-Esc to quit (or close the window)$' "$work/$name.out" && break
        sleep 0.1
    done
}

# Waits for the client to end and checks its status and standard output.
expect_clean_exit() {
    local name=$1
    for _ in $(seq 100); do
        kill -0 "$client_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$client_pid" 2>/dev/null && fail "$name: client still running 10 s after the request to quit"
    wait "$client_pid"
    local status=$?
    client_pid=
    [ "$status" -eq 0 ] || fail "$name: exit status $status"
    grep -Eq '^Max ambient is [0-9]+(\.[0-9]+)?$' "$work/$name.out" || fail "$name: no 'Max ambient is' line"
    grep -q '^Press and release <LOGO>-Esc to quit (or close the window)$' "$work/$name.out" ||
        fail "$name: no quit hint"
    grep -q 'Input (window) system loop has completed.' "$work/$name.err" ||
        fail "$name: input loop did not complete"
    echo "ok: $name"
}

expect_size() {
    local geometry
    geometry=$(xwininfo -id "$window")
    echo "$geometry" | grep -q "Width: $1\$" || fail "window width is not $1: $geometry"
    echo "$geometry" | grep -q "Height: $2\$" || fail "window height is not $2: $geometry"
}

quit_with_logo_escape() {
    xdotool windowfocus --sync "$window"
    xdotool keydown super
    xdotool key Escape
    xdotool keyup super
}

write_config ""
start_client logo-escape
expect_size 1280 720
[ "$(xdotool getwindowname "$window")" = "Quennar Client" ] || fail "wrong title"
quit_with_logo_escape
expect_clean_exit logo-escape

start_client close
"$close_helper" "$window" || fail "could not send the close request"
expect_clean_exit close

# Full screen on a monitor that does not exist: an ordinary window of the
# default size.
write_config $'fullscreen = true\nscreen_number = 7'
start_client missing-monitor
expect_size 800 600
quit_with_logo_escape
expect_clean_exit missing-monitor
