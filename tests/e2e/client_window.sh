#!/usr/bin/env bash
# Runs qnr-client under a private Xvfb with the generated assets: the window
# must be 1280x720 and titled "Quennar Client", standard output must carry the
# two start-up lines, and the program must end with status 0 both on
# Logo+Escape and when the window is asked to close. The renderer runs under
# the validation layer, whose findings must stay empty, and its frames must
# reach the window: a screenshot of the display is kept in SCREENSHOT.
# Usage: client_window.sh QNR_CLIENT ASSET_DIR CLOSE_HELPER SCREENSHOT
# Exit 77 (skipped) when the assets have not been generated.
set -u
source "$(dirname "$0")/../../scripts/e2e/lib.sh"
client=$(realpath "$1")
assets=$(realpath -m "$2")
close_helper=$(realpath "$3")
screenshot=$(realpath -m "$4")

require_assets "$assets" buffers/sample_terrain.raw.zst fonts/Gudea-Regular.bin
require_tools Xvfb xdotool xwininfo import convert

make_work_dir
fail_logs=("*.out" "*.err")
fail_lines=

start_xvfb "$work/xvfb.log" || fail "could not start Xvfb"

# Every run goes through the validation layer with synchronisation checks.
enable_validation "$work" || skip_test "the validation layer is not installed"

# Writes the configuration for one run; the arguments are the window table
# and further lines of the renderer table.
write_config() {
    write_offline_config "$work/qnr.toml" "$assets" trace "$1" "${2:-}"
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
    expect_client_exit "$name" 10 0
    grep -Eq '^Max ambient is [0-9]+(\.[0-9]+)?$' "$work/$name.out" || fail "$name: no 'Max ambient is' line"
    grep -q '^Press and release <LOGO>-Esc to quit (or close the window)$' "$work/$name.out" ||
        fail "$name: no quit hint"
    grep -q 'Input (window) system loop has completed.' "$work/$name.err" ||
        fail "$name: input loop did not complete"
    expect_clean_graphics "$name" "$work/$name.err"
    echo "ok: $name"
}

expect_size() {
    local geometry
    geometry=$(xwininfo -id "$window")
    echo "$geometry" | grep -q "Width: $1\$" || fail "window width is not $1: $geometry"
    echo "$geometry" | grep -q "Height: $2\$" || fail "window height is not $2: $geometry"
}

# The mean brightness (0..65535) of the window's area in a screenshot; uses
# the geometry last read into X, Y, WIDTH and HEIGHT.
window_brightness() {
    convert "$1" -crop "${WIDTH}x$HEIGHT+$X+$Y" +repage -colorspace Gray -format '%[fx:int(mean*65535)]' info:
}

write_config ""
start_client logo-escape
expect_size 1280 720
[ "$(xdotool getwindowname "$window")" = "Quennar Client" ] || fail "wrong title"
# A window nobody draws into stays black on Xvfb; any frame lights some of
# its pixels (the overlay's texts are there whatever the sky shows).
wait_for_line "$work/logo-escape.err" 'First frame presented' 120 || fail "no frame was presented"
wait_for_frames logo-escape "$work/logo-escape.err" 3 60
import -window root "$screenshot" || fail "could not take a screenshot"
eval "$(xdotool getwindowgeometry --shell "$window")"
brightness=$(window_brightness "$screenshot")
[ "$brightness" -gt 0 ] || fail "the window shows no frame (screenshot $screenshot)"
echo "window brightness $brightness"

# A resize re-creates the swapchain; frames go on and fill the new size.
resized_shot="${screenshot%.png}-resized.png"
xdotool windowsize --sync "$window" 640 400 || fail "could not resize the window"
wait_for_line "$work/logo-escape.err" 'Swapchain re-created at 640x400' 20 ||
    fail "the renderer did not re-create its swapchain at 640x400"
wait_for_frames resized "$work/logo-escape.err" 3 60
import -window root "$resized_shot" || fail "could not take a screenshot"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -eq 640 ] && [ "$HEIGHT" -eq 400 ] || fail "window is ${WIDTH}x$HEIGHT after resizing"
brightness=$(window_brightness "$resized_shot")
[ "$brightness" -gt 0 ] || fail "no frame after resizing ($resized_shot)"
echo "window brightness after resizing $brightness"
logo_escape "$window"
expect_clean_exit logo-escape

start_client close
"$close_helper" "$window" || fail "could not send the close request"
expect_clean_exit close

# Six hundred frames of the whole frame under validation, a resize in the
# middle of them, then Logo+Escape. The smallest window the client opens
# (a smaller one asked for is raised to it) keeps this quick on a software
# driver.
write_config $'width = 320\nheight = 240' 'fps_cap = 0'
start_client frames
expect_size 640 360
# The terrain's half a million vertices cost the same at any window size;
# on a software driver that is most of a frame.
wait_for_line "$work/frames.err" 'Last 600 frames: ' 480 || fail "frames: no 600 frames within 480 s"
xdotool windowsize --sync "$window" 660 380 || fail "frames: could not resize the window"
wait_for_line "$work/frames.err" 'Swapchain re-created at 660x380' 20 || fail "frames: no re-creation"
wait_for_frames frames "$work/frames.err" 3 60
logo_escape "$window"
expect_clean_exit frames
grep -h 'Last 600 frames' "$work/frames.err"

# Full screen on a monitor that does not exist: an ordinary window of the
# default size.
write_config $'fullscreen = true\nscreen_number = 7'
start_client missing-monitor
expect_size 800 600
logo_escape "$window"
expect_clean_exit missing-monitor

# A renderer that cannot be made (here: a layer that does not exist) is
# reported, and the client ends by itself with status 1.
write_config "" 'vulkan_layers = ["VK_LAYER_QNR_does_not_exist"]'
(cd "$work" && exec "$client" qnr.toml >"$work/no-renderer.out" 2>"$work/no-renderer.err") &
client_pid=$!
expect_client_exit no-renderer 10 1
grep -q '^error: Graphics system failed: Failed to create a new renderer' "$work/no-renderer.err" ||
    fail "no-renderer: no report of the failed renderer"
echo "ok: no-renderer"
