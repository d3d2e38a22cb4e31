#!/usr/bin/env bash
# What a player sees when the link to the server fails, under a private Xvfb
# and the validation layer, one case per run:
# - wrong-key: the server holds another key than the client's
#   server_public_key. The window stays, the chat names the key and where it
#   is printed, and once a server with the right key comes up on the same
#   port the client joins it; Logo+Escape then ends it with status 0.
# - no-server: nobody listens. After the first Init retries the chat says the
#   server has not answered yet; the calendar line reads "waiting for the
#   server" (no clock from the built-in state of 2019) and the panel's sync
#   line "waiting". A window asked for at 500 x 300 opens at 640 x 360.
# - host-name: server_socket_addr = "localhost:PORT" connects, and the
#   configuration dump shows it as written.
# Screenshots go to SHOT_DIR as link-<case>.png.
# Usage: client_link.sh CASE QNR_CLIENT QNR_SERVER ASSET_DIR SHOT_DIR
# Exit 77 (skipped) without assets, tools or the validation layer.
set -u
case_name=$1
client=$(realpath "$2")
server=$(realpath "$3")
assets=$(realpath -m "$4")
shots=$(realpath -m "$5")
source "$(dirname "$0")/../../scripts/e2e/lib.sh"
# The night view of the golden images: every text stands out on a dark sky.
golden_view from server_from
golden_view night-galaxy night

require_assets "$assets" fonts/Inconsolata-Regular.bin shaders/text.frag.spv
require_tools Xvfb xdotool import convert xwininfo

make_work_dir
fail_logs=("*.err" "*.log" "*.out")
mkdir -p "$shots"
shot="$shots/link-$case_name.png"

start_client() {
    (cd "$work" && QNR_SKY_TIME=$night exec "$client" qnr.toml >"$work/client.out" 2>"$work/client.err") &
    client_pid=$!
    wait_for_window "$client_pid" || fail "no client window"
    eval "$(xdotool getwindowgeometry --shell "$window")"
}

# Takes the window's picture once the statistics panel shows its first
# figures (60 frames, which a busy software renderer may take a while for).
window_shot() {
    local waited
    for waited in $(seq 0 3 120); do
        import -window root "$work/root.png" || fail "no screenshot"
        [ "$(greenness "$work/root.png" "160x250+$((X + WIDTH - 170))+$((Y + 8))")" -gt 40 ] && break
        sleep 3
    done
    convert "$work/root.png" -crop "${WIDTH}x$HEIGHT+$X+$Y" +repage "$shot" || fail "no crop"
}

# How wide, in pixels, the lit part of a rectangle (WxH+X+Y) of the window's
# picture is: text drawn there, measured from the rectangle's left edge.
lit_width() {
    convert "$shot" -crop "$1" +repage -colorspace gray -threshold 50% -trim \
        -format '%[fx:page.x+w]' info: 2>/dev/null || echo 0
}

start_xvfb "$work/xvfb.log" || fail "could not start Xvfb"
enable_validation "$work" || skip_test "the validation layer is not installed"

case "$case_name" in
wrong-key)
    # The key the client holds belongs to a server that is not up yet.
    QNR_SKY_TIME=$server_from start_server "$server" "$work/right.key" "$work/right.out" \
        "$work/right.log" || fail "qnr-server (right key) did not start"
    right_key=$server_public_key
    kill "$server_pid"
    wait "$server_pid"
    QNR_SKY_TIME=$server_from start_caught_up_server "$server" "$work/other.key" 120
    port=$server_port
    server_public_key=$right_key
    write_client_config "$work/qnr.toml" "$assets" info
    start_client
    wait_for_line "$work/client.err" "does not hold the key in server_public_key" 30 ||
        fail "the wrong key was not named"
    sleep 4
    kill -0 "$client_pid" 2>/dev/null || fail "the client ended on the wrong key"
    window_shot
    grep -q "Network system failed" "$work/client.err" && fail "the network system failed"

    # The right server comes up on the same port.
    kill "$server_pid"
    wait "$server_pid"
    server_pid=
    QNR_SKY_TIME=$server_from "$server" --listen "127.0.0.1:$port" --key "$work/right.key" \
        >>"$work/server.out" 2>>"$work/server.log" &
    server_pid=$!
    wait_for_line "$work/client.err" "Connected to the server at 127.0.0.1:$port" 60 ||
        fail "the server with the right key was not joined"
    wait_for_line "$work/client.err" "Synchronized orbit sim" 60 || fail "no checkpoint"
    ;;
no-server)
    # A port nobody listens on: one the system handed out and took back.
    QNR_SKY_TIME=$server_from start_server "$server" "$work/server.key" "$work/server.out" \
        "$work/server.log" || fail "qnr-server did not start"
    kill "$server_pid"
    wait "$server_pid"
    server_pid=
    write_client_config "$work/qnr.toml" "$assets" info
    printf '[window]\nwidth = 500\nheight = 300\n' >>"$work/qnr.toml"
    start_client
    [ "$WIDTH" -eq 640 ] && [ "$HEIGHT" -eq 360 ] ||
        fail "a 500 x 300 window opened at ${WIDTH}x$HEIGHT, not at the least size 640x360"
    wait_for_line "$work/client.err" "has not answered 3 Init" 30 ||
        fail "no word that the server has not answered"
    window_shot
    # "waiting for the server" is 22 characters of the calendar line; a clock
    # from the built-in state ("Year 10, Day 20 [Winter] 1193046:28:15") is
    # 38, and would reach far further right.
    width=$(lit_width "400x24+0+36")
    echo "calendar line: $width pixels wide"
    [ "$width" -gt 40 ] || fail "no calendar line in $shot"
    [ "$width" -lt 230 ] || fail "the calendar line is $width pixels wide: a clock, not the wait ($shot)"
    grep -q "Synchronized orbit sim" "$work/client.err" && fail "a checkpoint with no server"
    ;;
host-name)
    QNR_SKY_TIME=$server_from start_caught_up_server "$server" "$work/server.key" 120
    write_client_config "$work/qnr.toml" "$assets" info
    sed -i "s/^server_socket_addr = .*/server_socket_addr = \"localhost:$server_port\"/" "$work/qnr.toml"
    start_client
    grep -q "server socket addr: localhost:$server_port\$" "$work/client.err" ||
        fail "the configuration dump does not show the address as written"
    wait_for_line "$work/client.err" "Connected to the server at localhost:$server_port" 30 ||
        fail "localhost:$server_port was not joined"
    wait_for_line "$work/client.err" "Synchronized orbit sim" 60 || fail "no checkpoint"
    window_shot
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac

logo_escape "$window"
expect_client_exit Logo+Escape 20 0
grep -q "^error: Network system failed" "$work/client.err" && fail "the network system failed"
expect_clean_graphics "$case_name" "$work/client.err"
echo "ok: $case_name ($shot)"
exit 0
