#!/usr/bin/env bash
# The UI fits small windows at any scale: the client under a private Xvfb and
# the validation layer (synchronisation checks on) against qnr-server, in
#
#   640 x 360 at ui_scale 1   the least window: the notice under the
#                             calendar, the chat narrowed before the panel;
#                             then F1, the key list in columns over the
#                             scene with the game's panels put away;
#   640 x 360 at ui_scale 2   too small for 2: lowered to 1 with one log
#                             line, the same picture as asking for 1;
#   1280 x 720 at ui_scale 2  the least window's UI, twice the size.
#
# Each window must have the size asked for. The sky is pinned to the golden
# views' night (QNR_SKY_TIME), so the pictures do not depend on the hour.
# Pictures stay in SHOT_DIR: fit-640x360-1.png, fit-640x360-1-keys.png,
# fit-640x360-2.png, fit-1280x720-2.png.
# Usage: ui_fit.sh QNR_CLIENT QNR_SERVER ASSET_DIR SHOT_DIR
# Exit 77 (skipped) without assets or tools.
set -u
client=$(realpath "$1")
server=$(realpath "$2")
assets=$(realpath -m "$3")
shots=$(realpath -m "$4")
server_from=1575158400
night=1575160970
galaxy_pose="-40,-40,0.2379,-2.1524"
source "$(dirname "$0")/../../scripts/e2e/lib.sh"

require_assets "$assets" buffers/sample_terrain.raw.zst fonts/Inconsolata-Regular.bin
require_tools Xvfb xdotool import convert compare

make_work_dir
fail_logs=("*.err" "*.log")
mkdir -p "$shots"

QNR_SKY_TIME=$server_from start_caught_up_server "$server" "$work/server.key" 120 \
    --heartbeat-interval 3600
start_xvfb "$work/xvfb.log" || fail "could not start Xvfb"
enable_validation "$work" || skip_test "the validation layer is not installed"

# Grey-level spread (0 to 255) of a rectangle WxH+X+Y.
variation() {
    convert "$1" -crop "$2" +repage -colorspace gray -format '%[fx:int(255*standard_deviation)]' info:
}

# Starts the client as NAME in a window of W x H at ui_scale S; waits for its
# first frame and checks the window's size.
start_client() {
    local name=$1 w=$2 h=$3 s=$4
    write_client_config "$work/$name.toml" "$assets" trace
    sed -i "1i ui_scale = $s" "$work/$name.toml"
    printf '[window]\nwidth = %s\nheight = %s\n' "$w" "$h" >>"$work/$name.toml"
    (cd "$work" && QNR_SKY_TIME=$night QNR_TEST_POSE=$galaxy_pose exec "$client" "$name.toml" \
        >"$work/$name.out" 2>"$work/$name.err") &
    client_pid=$!
    client_err="$work/$name.err"
    wait_for_window "$client_pid" || fail "$name: no client window"
    wait_for_line "$client_err" "Synchronized orbit sim" 30 || fail "$name: no checkpoint"
    wait_for_line "$client_err" "First frame presented" 90 || fail "$name: no frame presented"
    xdotool windowfocus --sync "$window"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$WIDTH x $HEIGHT" = "$w x $h" ] || fail "$name: the window is ${WIDTH}x$HEIGHT, not ${w}x$h"
}

# The window's content once the client has presented FRAMES more frames.
shoot() {
    wait_for_frames "$1" "$client_err" "$2" 60
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1" || fail "no screenshot $1"
}

# Waits for the first statistics (the panel's green frame-rate line, at UI
# scale S), so that the calendar line is in the picture too.
wait_for_statistics() {
    local s=$1 panel
    panel="$((160 * s))x$((40 * s))+$((WIDTH - 172 * s))+$((5 * s))"
    for _ in $(seq 120); do
        import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/probe.png" ||
            fail "no screenshot"
        [ "$(greenness "$work/probe.png" "$panel")" -gt 40 ] && return 0
        sleep 1
    done
    fail "no statistics after two minutes"
}

finish_client() {
    local name=$1
    logo_escape "$window"
    expect_client_exit "$name" 20 0
    expect_clean_graphics "$name" "$work/$name.err"
}

# One line about the scale, the one expected.
expect_scale_line() {
    local name=$1 line=$2 lines
    lines=$(grep -c "UI scale" "$work/$name.err")
    grep -q "$line\$" "$work/$name.err" || fail "$name: no '$line' in the log"
    [ "$lines" -eq 1 ] || fail "$name: $lines lines about the UI scale"
}

start_client least 640 360 1
expect_scale_line least "UI scale 1"
wait_for_statistics 1
shoot "$shots/fit-640x360-1.png" 3
xdotool key F1
shoot "$shots/fit-640x360-1-keys.png" 3
finish_client least
# Where the key list stands, in the middle: most of it changed with F1.
middle="560x240+40+60"
convert "$shots/fit-640x360-1.png" -crop "$middle" +repage "$work/before.png"
convert "$shots/fit-640x360-1-keys.png" -crop "$middle" +repage "$work/keys.png"
changed=$(compare -metric AE -fuzz 10% "$work/before.png" "$work/keys.png" null: 2>&1)
echo "of the 134400 pixels where the key list stands, $changed changed with F1"
[ "${changed%.*}" -gt 30000 ] 2>/dev/null || fail "F1 showed no key list ($changed changed)"

start_client lowered 640 360 2
expect_scale_line lowered "UI scale 2 does not fit the 640x360 window; using 1"
wait_for_statistics 1
shoot "$shots/fit-640x360-2.png" 3
finish_client lowered
# Lowered to 1, the chat is the one of a window that asked for 1.
chat="450x150+6+204"
convert "$shots/fit-640x360-1.png" -crop "$chat" +repage "$work/chat-1.png"
convert "$shots/fit-640x360-2.png" -crop "$chat" +repage "$work/chat-2.png"
error=$(compare -metric RMSE "$work/chat-1.png" "$work/chat-2.png" null: 2>&1 |
    sed -n 's/.*(\([0-9.e-]*\)).*/\1/p')
echo "chat at scale 2 lowered, against scale 1: RMSE $error"
awk -v e="$error" 'BEGIN { exit !(e != "" && e < 0.02) }' ||
    fail "the lowered UI differs from scale 1 (RMSE $error)"

start_client doubled 1280 720 2
expect_scale_line doubled "UI scale 2"
wait_for_statistics 2
shoot "$shots/fit-1280x720-2.png" 3
finish_client doubled

echo "ok: ui-fit ($shots/fit-640x360-1.png, $shots/fit-640x360-1-keys.png," \
    "$shots/fit-640x360-2.png, $shots/fit-1280x720-2.png)"
exit 0
