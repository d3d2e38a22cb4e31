#!/usr/bin/env bash
# The client as a native Wayland program (SDL_VIDEODRIVER=wayland, no X
# display in its environment) under Weston, whose X11 back end runs in a
# private Xvfb: that gives the compositor a seat, so keys and the pointer
# typed into Xvfb reach the client through Weston. Under the validation
# layer with synchronisation checks, whose findings must stay empty:
#
#   - the window appears at its configured size with the application id as
#     its Wayland app id, and frames are presented;
#   - W walks (the view changes), F1 shows the key list and Escape closes
#     it, Print Screen saves a picture equal to the window's content;
#   - Weston resizes the window (Logo and the right button dragged from its
#     corner) and the swapchain follows; Alt+Enter fills the output and
#     Alt+Enter again gives the window its size back;
#   - Logo+Escape ends the client with status 0.
#
# Weston draws a magenta background, so the window is where the picture of
# the output is not magenta. The view is pinned (sky clock and pose) and no
# server answers. Pictures stay in SHOT_DIR: wayland.png (Weston's output
# with the window), wayland-key-list.png (the window with F1's list) and
# wayland-screenshot.png (the client's own Print Screen).
# Usage: client_wayland.sh QNR_CLIENT GOLDEN_COMPARE ASSET_DIR APP_ID SHOT_DIR
# Exit 77 (skipped) without assets, tools or the validation layer.
set -u
client=$(realpath "$1")
compare=$(realpath "$2")
assets=$(realpath -m "$3")
app_id=$4
shots=$(realpath -m "$5")
source "$(dirname "$0")/../../scripts/e2e/lib.sh"

require_assets "$assets" buffers/sample_terrain.raw.zst fonts/Gudea-Regular.bin
require_tools Xvfb weston xdotool import convert identify

make_work_dir weston_pid
fail_logs=("*.err" "*.log")
mkdir -p "$shots"

# Weston's output; a 640 x 360 window placed anywhere inside it covers the
# middle point, where the pointer waits so that its cursor never widens the
# window's outline.
output_w=1280
output_h=720
middle_x=$((output_w / 2))
middle_y=$((output_h / 2))

start_xvfb "$work/xvfb.log" || fail "could not start Xvfb"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cat >"$work/weston.ini" <<INI
[core]
idle-time=0
[shell]
background-color=0xffff00ff
panel-position=none
locking=false
INI
weston --backend=x11-backend.so --use-pixman --width=$output_w --height=$output_h \
    --socket=wayland-qnr --config="$work/weston.ini" >"$work/weston.log" 2>&1 &
weston_pid=$!
wait_for_line "$work/weston.log" "launching '.*weston-desktop-shell'" 30 || fail "Weston did not start"
[ -S "$XDG_RUNTIME_DIR/wayland-qnr" ] || fail "Weston has no socket"
for _ in $(seq 100); do
    weston_window=$(xdotool search --class '^Weston Compositor$' 2>/dev/null | head -n 1)
    [ -n "$weston_window" ] && break
    sleep 0.1
done
[ -n "$weston_window" ] || fail "no Weston window on the Xvfb"
# Weston holds the X focus before the client's window maps, so the client's
# keyboard enters once. Focused later, Weston let the keyboard leave the
# client's surface and, now and then, never enter it again: keys were lost.
xdotool windowfocus --sync "$weston_window"
enable_validation "$work" || skip_test "the validation layer is not installed"

home="$work/home"
mkdir -p "$home/.config" "$home/Pictures"
write_offline_config "$work/qnr.toml" "$assets" trace "$(window_size 640 360)"
golden_view grayboxes grayboxes grayboxes_pose

# No X display: SDL can only reach Weston. WAYLAND_DEBUG lists the client's
# requests, among them the app id it gives its window. Weston draws no
# decorations for its clients, and libdecor's title bar (where its plug-in
# is installed) would make the window's outline differ from its content.
(cd "$work" && exec env -u DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    SDL_VIDEODRIVER=wayland WAYLAND_DISPLAY=wayland-qnr WAYLAND_DEBUG=client \
    SDL_VIDEO_WAYLAND_ALLOW_LIBDECOR=0 \
    QNR_SKY_TIME=$grayboxes QNR_TEST_POSE=$grayboxes_pose \
    "$client" qnr.toml >"$work/client.out" 2>"$work/client.err") &
client_pid=$!
wait_for_line "$work/client.err" 'First frame presented' 120 || fail "no frame was presented"
grep -q "Video driver: wayland" "$work/client.err" || fail "the client did not run on Wayland"
grep -qF "set_app_id(\"$app_id\")" "$work/client.err" ||
    fail "the window's app id is not $app_id: $(grep -m1 set_app_id "$work/client.err")"
# Keys go to the client once its keyboard has entered its surface.
wait_for_line "$work/client.err" 'wl_keyboard@[0-9]*\.enter\(' 30 || fail "the keyboard never entered the window"
# Weston's X11 back end moves its pointer by the differences between the
# motions it is sent, and where it starts from depends on timing. Pushed
# into the top-left corner twice, it is held there by the edge of the
# output, and from then on it stands where Xvfb's pointer stands.
xdotool mousemove $((output_w - 1)) $((output_h - 1)) sleep 0.2 mousemove 0 0 sleep 0.2 \
    mousemove $((output_w - 1)) $((output_h - 1)) sleep 0.2 mousemove 0 0 sleep 0.2 \
    mousemove $middle_x $middle_y

# The output now, and the window's outline in it (sets X, Y, WIDTH, HEIGHT).
output_shot() {
    import -window root -crop "${output_w}x$output_h+0+0" +repage "$1" || fail "no screenshot $1"
}
# The first and last row (AXIS y) or column (AXIS x) of MASK with more than
# 40 white pixels: Weston's cursor, under 40 pixels across, never counts.
span() {
    local mask=$1 axis=$2 geometry across
    if [ "$axis" = y ]; then geometry="1x$output_h" across=$output_w; else geometry="${output_w}x1" across=$output_h; fi
    convert "$mask" -scale "$geometry"\! -colorspace gray -depth 16 txt:- |
        sed -n 's/^\([0-9]*\),\([0-9]*\): (\([0-9]*\),.*/\1 \2 \3/p' |
        awk -v axis="$axis" -v across="$across" '{
            i = axis == "y" ? $2 : $1
            if ($3 / 65535 * across > 40) { if (first == "") first = i; last = i }
        } END { print first, last }'
}
find_window() {
    local first_x last_x first_y last_y
    output_shot "$work/output.png"
    convert "$work/output.png" -fill black +opaque '#ff00ff' -fill white -opaque '#ff00ff' \
        -negate "$work/mask.png"
    read -r first_y last_y <<<"$(span "$work/mask.png" y)"
    read -r first_x last_x <<<"$(span "$work/mask.png" x)"
    [ -n "$first_x" ] && [ -n "$first_y" ] || fail "no window on the output"
    X=$first_x Y=$first_y WIDTH=$((last_x - first_x + 1)) HEIGHT=$((last_y - first_y + 1))
}
window_shot() {
    output_shot "$work/output.png"
    convert "$work/output.png" -crop "${WIDTH}x$HEIGHT+$X+$Y" +repage "$1"
}
# How many pixels of a rectangle WxH+X+Y differ by more than 3 % between two
# pictures.
changed() {
    convert "$1" -crop "$3" +repage "$work/changed-a.png"
    convert "$2" -crop "$3" +repage "$work/changed-b.png"
    compare -metric AE -fuzz 3% "$work/changed-a.png" "$work/changed-b.png" null: 2>&1 |
        sed 's/[^0-9].*//'
}
# Waits for the COUNT-th line matching PATTERN in the client's log.
wait_for_count() {
    local pattern=$1 count=$2 seconds=$3
    for _ in $(seq $((seconds * 10))); do
        [ "$(grep -c -- "$pattern" "$work/client.err")" -ge "$count" ] && return 0
        sleep 0.1
    done
    return 1
}

wait_for_frames window "$work/client.err" 3 60
find_window
[ "${WIDTH}x$HEIGHT" = 640x360 ] || fail "the window is ${WIDTH}x$HEIGHT, not 640x360"
cp "$work/output.png" "$shots/wayland.png"
echo "ok: a 640x360 window at $X,$Y with app id $app_id"

# The ground under the title, away from the chat, the panel and the texts
# that change.
scene="300x100+20+150"
window_shot "$work/before-walk.png"
xdotool keydown w sleep 1.5 keyup w
wait_for_frames walk "$work/client.err" 3 60
window_shot "$work/after-walk.png"
moved=$(changed "$work/before-walk.png" "$work/after-walk.png" "$scene")
echo "walking changed $moved of the 30000 pixels of the ground"
[ "$moved" -gt 1000 ] || fail "W did not move the view"

# Where the key list stands, left of the statistics panel.
middle="300x200+150+80"
window_shot "$work/before-list.png"
xdotool key F1
wait_for_frames key-list "$work/client.err" 3 60
window_shot "$shots/wayland-key-list.png"
xdotool key Escape
wait_for_frames closed "$work/client.err" 3 60
window_shot "$work/closed.png"
shown=$(changed "$work/before-list.png" "$shots/wayland-key-list.png" "$middle")
closed=$(changed "$work/before-list.png" "$work/closed.png" "$middle")
echo "of the 60000 pixels where the key list stands, $shown changed with it, $closed after Escape"
[ "$shown" -gt 30000 ] || fail "F1 showed no key list"
[ "$closed" -lt 10000 ] || fail "Escape left the key list open"

window_shot "$work/window.png"
xdotool key Print
wait_for_line "$work/client.err" 'Screenshot saved: ' 30 || fail "Print Screen saved nothing"
saved=$(sed -n 's/^INFO: Screenshot saved: //p' "$work/client.err" | head -n 1)
[ -f "$saved" ] || fail "no file $saved"
[ "$(identify -format '%wx%h' "$saved")" = "${WIDTH}x$HEIGHT" ] ||
    fail "the picture is $(identify -format '%wx%h' "$saved"), the window ${WIDTH}x$HEIGHT"
cp "$saved" "$shots/wayland-screenshot.png"
# The statistics panel's figures, the calendar and the version text move;
# the chat gains a line with the press.
"$compare" --mask 464,0,176,266 --mask 0,38,300,22 --mask 500,334,140,26 --mask 0,200,476,160 \
    "$work/window.png" "$saved" "$work/screenshot-diff.png" ||
    fail "the picture differs from the window's content"
echo "ok: keys through Weston (W, F1, Escape, Print Screen: $saved)"

# Logo and the right button dragged from near the bottom-right corner is
# Weston's own resize (the middle button would turn the window).
frames_before=$(grep -c 'Swapchain re-created at' "$work/client.err")
grab_x=$((X + WIDTH - 15))
grab_y=$((Y + HEIGHT - 15))
xdotool mousemove $grab_x $grab_y sleep 0.3 keydown super sleep 0.2 mousedown 3 sleep 0.3
for step in 1 2 3 4 5 6; do
    xdotool mousemove $((grab_x + step * 30)) $((grab_y + step * 10)) sleep 0.2
done
xdotool mouseup 3 sleep 0.2 keyup super sleep 0.3 mousemove $middle_x $middle_y
wait_for_count 'Swapchain re-created at' $((frames_before + 1)) 30 ||
    fail "the swapchain did not follow Weston's resize"
wait_for_frames resized "$work/client.err" 3 60
find_window
resized="${WIDTH}x$HEIGHT"
[ "$WIDTH" -gt 640 ] && [ "$HEIGHT" -gt 360 ] || fail "Weston's resize left the window at $resized"
grep -q "Swapchain re-created at $resized\$" "$work/client.err" ||
    fail "the window is $resized, the swapchain: $(grep 'Swapchain re-created' "$work/client.err" | tail -n 1)"
echo "ok: resized by Weston to $resized"

xdotool keydown alt key Return keyup alt
wait_for_line "$work/client.err" "Swapchain re-created at ${output_w}x$output_h\$" 30 ||
    fail "Alt+Enter did not fill the output"
grep -q "Full screen on display" "$work/client.err" || fail "no full-screen line"
xdotool keydown alt key Return keyup alt
wait_for_count "Swapchain re-created at $resized\$" 2 30 ||
    fail "the second Alt+Enter did not give the window its size back"
echo "ok: Alt+Enter to ${output_w}x$output_h and back to $resized"

xdotool keydown super key Escape keyup super
expect_client_exit "Logo+Escape" 30 0
expect_clean_graphics wayland "$work/client.err"
presented=$(grep -c 'Frame window: ' "$work/client.err")
echo "ok: Logo+Escape ended the client with status 0 after $presented frame reports"
exit 0
