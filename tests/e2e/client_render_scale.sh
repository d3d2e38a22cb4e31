#!/usr/bin/env bash
# The resolution scale as a player meets it, under a private Xvfb and the
# validation layer: at 1280x720 on a software renderer the frame is slow, so
# after ten slow seconds at the full scale the chat says once that F5 makes
# it fluid; F5 then switches to the automatic scale (logged, and the
# statistics panel shows its scale line), a resize at that scale draws on,
# and F5 again goes back to the configured full scale (the line goes). The
# validation layer must find nothing through all of it.
# Usage: client_render_scale.sh QNR_CLIENT ASSET_DIR
# Exit 77 (skipped) without assets, tools or the validation layer.
set -u
client=$(realpath "$1")
assets=$(realpath -m "$2")
source "$(dirname "$0")/../../scripts/e2e/lib.sh"

require_assets "$assets" buffers/sample_terrain.raw.zst fonts/Gudea-Regular.bin
require_tools Xvfb xdotool import convert

make_work_dir
fail_logs=("*.err" "*.log")

start_xvfb "$work/xvfb.log" || fail "could not start Xvfb"
enable_validation "$work" || skip_test "the validation layer is not installed"

# No server answers: the golden images' grayboxes view stands still.
write_offline_config "$work/qnr.toml" "$assets" trace "$(window_size 1280 720)"
golden_view grayboxes grayboxes grayboxes_pose

(cd "$work" && QNR_SKY_TIME=$grayboxes QNR_TEST_POSE=$grayboxes_pose \
    exec "$client" qnr.toml >"$work/client.out" 2>"$work/client.err") &
client_pid=$!
wait_for_window "$client_pid" || fail "no client window"

# How many near-white pixels the panel's scale line holds: its text when
# shown, the panel's dark background over the sky when not.
scale_line_pixels() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root -crop "150x16+$((X + WIDTH - 172 + 8))+$((Y + 5 + 236))" +repage \
        "$work/line.png"
    convert "$work/line.png" -fx 'min(min(r,g),b) > 0.75' -format '%[fx:int(mean*w*h)]' info:
}

# Ten slow seconds, then the hint; a software renderer under the
# validation layer draws far fewer than 20 frames a second here.
hint='The frame is slow at full resolution: F5 draws it fluid at a lower resolution.'
wait_for_line "$work/client.err" "$hint" 120 || fail "no hint about F5 after two minutes"
before=$(scale_line_pixels)
[ "$before" -lt 5 ] || fail "the panel shows a scale line at the full scale ($before pixels)"

# Presses F5, waits for the log's LINE, then up to a minute for the scale
# line's pixels to pass TEST (a test(1) operator and a number).
press_f5() {
    local line=$1 op=$2 count=$3
    xdotool windowfocus --sync "$window"
    xdotool key F5
    wait_for_line "$work/client.err" "$line" 30 || fail "F5 did not log '$line'"
    for _ in $(seq 60); do
        [ "$(scale_line_pixels)" "$op" "$count" ] && return 0
        sleep 1
    done
    return 1
}

press_f5 'Resolution scale: auto' -ge 20 ||
    fail "the panel shows no scale line under the automatic scale"

# A resize while the scale follows the frame.
xdotool windowsize --sync "$window" 1000 600
wait_for_line "$work/client.err" 'Swapchain re-created at 1000x600' 30 ||
    fail "no swapchain at the new size"
wait_for_frames resized "$work/client.err" 3 60

press_f5 'Resolution scale: 1.00' -lt 5 || fail "the scale line stayed after the switch back"

# More slow seconds: the hint came once only.
sleep 12
count=$(grep -c "$hint" "$work/client.err")
[ "$count" -eq 1 ] || fail "the hint came $count times"

logo_escape "$window"
expect_client_exit "render scale" 30 0
expect_clean_graphics "render scale" "$work/client.err"
echo "ok: the hint came once, F5 showed and hid the scale line, validation clean"
