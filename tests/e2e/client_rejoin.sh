#!/usr/bin/env bash
# The client outlives its server: under a private Xvfb and the validation
# layer, against qnr-server (heartbeats every second, its sky pinned as the
# ui test's night view), the server is stopped mid-run. The client notices
# (its heartbeat goes unanswered for 10 s), the statistics panel turns its
# sync line red, and once the server is started again with the same key on
# the same port the client rejoins, applies the new session's checkpoint and
# the red goes. Logo+Escape then ends it with status 0, and the validation
# layer has nothing to report.
# Usage: client_rejoin.sh QNR_CLIENT QNR_SERVER ASSET_DIR
# Exit 77 (skipped) without assets, tools or the validation layer.
set -u
client=$(realpath "$1")
server=$(realpath "$2")
assets=$(realpath -m "$3")
source "$(dirname "$0")/../../scripts/e2e/lib.sh"
# The night view of the golden images: a dark sky behind the panel, so that
# red there is the panel's text.
golden_view from server_from
golden_view night-galaxy night

require_assets "$assets" fonts/Inconsolata-Regular.bin shaders/text.frag.spv
require_tools Xvfb xdotool import convert

make_work_dir
fail_logs=("*.err" "*.log")

# How much redder than green and blue the reddest pixel of a rectangle
# (WxH+X+Y) of FILE is, 0 to 255: only the lost sync line is red in the panel.
redness() {
    convert "$1" -crop "$2" +repage -fx 'min(r-g,r-b)' -format '%[fx:int(255*maxima)]' info:
}
# Screenshots until the panel's redness is above (or, with "below", at most)
# the threshold; gives up after SECONDS.
wait_for_red() {
    local want=$1 seconds=$2 level
    for _ in $(seq 0 2 "$seconds"); do
        import -window root "$work/shot.png" || return 1
        level=$(redness "$work/shot.png" "$panel")
        if [ "$want" = above ] && [ "$level" -gt 60 ]; then return 0; fi
        if [ "$want" = below ] && [ "$level" -le 30 ]; then return 0; fi
        sleep 2
    done
    echo "panel redness $level"
    return 1
}

QNR_SKY_TIME=$server_from start_caught_up_server "$server" "$work/server.key" 120 \
    --heartbeat-interval 1
port=$server_port
start_xvfb "$work/xvfb.log" || fail "could not start Xvfb"
enable_validation "$work" || skip_test "the validation layer is not installed"
write_client_config "$work/qnr.toml" "$assets" info
# Small, so that the panel's statistics (every 60 frames) come quickly.
printf '[window]\nwidth = 640\nheight = 360\n' >>"$work/qnr.toml"

(cd "$work" && QNR_SKY_TIME=$night exec "$client" qnr.toml >"$work/client.out" 2>"$work/client.err") &
client_pid=$!
wait_for_window "$client_pid" || fail "no client window"
eval "$(xdotool getwindowgeometry --shell "$window")"
# The statistics panel of the 640 x 360 window at (X, Y).
panel="160x250+$((X + 470))+$((Y + 8))"
wait_for_line "$work/client.err" "Synchronized orbit sim" 30 || fail "no checkpoint"
wait_for_red below 5 || fail "the panel is red before the server went"

# The server goes (saving its simulation).
kill "$server_pid"
wait "$server_pid"
server_pid=
wait_for_line "$work/client.err" "No HeartbeatAck from the server" 40 ||
    fail "the client did not notice that the server went"
# The panel shows it with its next statistics (every 60 frames).
wait_for_red above 90 || fail "the sync line did not turn red"

QNR_SKY_TIME=$server_from "$server" --listen "127.0.0.1:$port" --key "$work/server.key" \
    --heartbeat-interval 1 >>"$work/server.out" 2>>"$work/server.log" &
server_pid=$!
wait_for_line "$work/client.err" "Reconnected to the server at 127.0.0.1:$port" 40 ||
    fail "the client did not rejoin"
checkpoints() { grep -c "Synchronized orbit sim" "$work/client.err"; }
for _ in $(seq 100); do
    [ "$(checkpoints)" -ge 2 ] && break
    sleep 0.2
done
[ "$(checkpoints)" -ge 2 ] || fail "the new session's checkpoint was not applied"
wait_for_red below 90 || fail "the sync line stayed red"

logo_escape "$window"
expect_client_exit Logo+Escape 20 0
[ "$(grep -c "Session with 127.0.0.1:[0-9]* established" "$work/server.log")" -ge 2 ] ||
    fail "the server saw only one session"
grep -q "^error: Network system failed" "$work/client.err" && fail "the network system failed"
validation_clean || fail "the validation layer reported findings"
echo "ok: lost, shown in red, rejoined, red gone, exit status 0"
exit 0
