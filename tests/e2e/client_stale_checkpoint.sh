#!/usr/bin/env bash
# A server whose checkpoints are a game year old: qnr-server's sky is pinned
# one game year (10 550 443 simulated seconds, 439 602 s of wall clock at 24
# times) before the client's, and it sends a checkpoint every few seconds, so
# that several arrive while the client draws. Each one is caught up to the
# client's clock on a copy while the old sky stays on screen: the client's
# line for each catch-up says how many frames were presented meanwhile.
# Counted over the catch-ups after the first frame, there must be frames (a
# catch-up is a few tenths of a second, a frame on lavapipe under the
# validation layer a tenth or two, so a single one may see none). One line
# per catch-up, none per game day. Under a private Xvfb and the validation
# layer, which must have nothing to report; Logo+Escape then ends the client
# with status 0. A screenshot taken during a catch-up goes to SHOT
# (optional).
# Usage: client_stale_checkpoint.sh QNR_CLIENT QNR_SERVER ASSET_DIR [SHOT]
# Exit 77 (skipped) without assets, tools or the validation layer.
set -u
client=$(realpath "$1")
server=$(realpath "$2")
assets=$(realpath -m "$3")
shot=${4:+$(realpath -m "$4")}
source "$(dirname "$0")/../../scripts/e2e/lib.sh"
# The server from the golden images' start instant.
golden_view from server_at
client_at=$((server_at + 439602))

require_assets "$assets" buffers/sample_terrain.raw.zst shaders/text.frag.spv
require_tools Xvfb xdotool import

make_work_dir
fail_logs=("*.err" "*.log")

QNR_SKY_TIME=$server_at start_caught_up_server "$server" "$work/server.key" 120 \
    --checkpoint-interval 2
start_xvfb "$work/xvfb.log" || fail "could not start Xvfb"
enable_validation "$work" || skip_test "the validation layer is not installed"
write_client_config "$work/qnr.toml" "$assets" debug
# Small, for as many frames a second as lavapipe gives.
printf '[window]\nwidth = 320\nheight = 180\n' >>"$work/qnr.toml"

(cd "$work" && QNR_SKY_TIME=$client_at exec "$client" qnr.toml >"$work/client.out" 2>"$work/client.err") &
client_pid=$!
wait_for_window "$client_pid" || fail "no client window"

# The catch-up lines after the first frame: the first checkpoints may come
# while the renderer is still being set up.
after_first_frame() {
    sed -n '/First frame presented/,$p' "$work/client.err" | grep "Caught the sky up by"
}
catch_ups() { after_first_frame | wc -l; }
wait_for_line "$work/client.err" "First frame presented" 60 || fail "no frame"
if [ -n "$shot" ]; then
    # Right after a checkpoint, while it is caught up.
    seen=$(grep -c "Synchronized orbit sim" "$work/client.err")
    for _ in $(seq 200); do
        [ "$(grep -c "Synchronized orbit sim" "$work/client.err")" -gt "$seen" ] && break
        sleep 0.05
    done
    mkdir -p "$(dirname "$shot")"
    import -window "$window" "$shot" || fail "no screenshot"
fi
for _ in $(seq 400); do
    [ "$(catch_ups)" -ge 6 ] && break
    sleep 0.1
done
[ "$(catch_ups)" -ge 6 ] || fail "fewer than six catch-ups in 40 s"

logo_escape "$window"
expect_client_exit Logo+Escape 20 0
grep "Caught the sky up by" "$work/client.err"
# A game year is 351 681 steps of 30 s; the pinned clocks leave nothing else.
grep "Caught the sky up by" "$work/client.err" | grep -qv "by 3516[0-9][0-9] steps" &&
    fail "a catch-up of another length than a game year"
frames=$(after_first_frame | sed -n 's/.*; \([0-9]*\) frames were presented meanwhile$/\1/p' |
    awk '{ n += $1 } END { print n + 0 }')
[ "$frames" -ge 3 ] || fail "$frames frames presented during $(catch_ups) catch-ups"
days=$(grep -c "Abs Day" "$work/client.err")
[ "$days" -le 1 ] || fail "$days calendar lines: one per game day caught up"
grep -q "^error: Network system failed" "$work/client.err" && fail "the network system failed"
expect_clean_graphics "stale checkpoints" "$work/client.err"
echo "ok: $(catch_ups) catch-ups of a game year while drawing, $frames frames presented during them, exit status 0"
exit 0
