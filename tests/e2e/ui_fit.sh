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
source "$(dirname "$0")/../../scripts/e2e/lib.sh"
golden_view night-galaxy night galaxy_pose

require_assets "$assets" buffers/sample_terrain.raw.zst fonts/Inconsolata-Regular.bin
require_tools Xvfb xdotool import convert compare

make_work_dir
fail_logs=("*.err" "*.log")
mkdir -p "$shots"

start_player_world

# Starts the client as NAME in a window of W x H at ui_scale S; waits for its
# first frame and checks the window's size.
start_client() {
    local name=$1 w=$2 h=$3 s=$4
    write_run_config "$name" <<TOML
ui_scale = $s
[window]
width = $w
height = $h
TOML
    start_run "$name" "$night" "$galaxy_pose"
    [ "$WIDTH x $HEIGHT" = "$w x $h" ] || fail "$name: the window is ${WIDTH}x$HEIGHT, not ${w}x$h"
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
shoot_window "$shots/fit-640x360-1.png" 3
xdotool key F1
shoot_window "$shots/fit-640x360-1-keys.png" 3
end_run least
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
shoot_window "$shots/fit-640x360-2.png" 3
end_run lowered
# Lowered to 1, the chat is the one of a window that asked for 1.
chat="450x150+6+204"
error=$(region_rmse "$shots/fit-640x360-1.png" "$shots/fit-640x360-2.png" "$chat")
echo "chat at scale 2 lowered, against scale 1: RMSE $error"
awk -v e="$error" 'BEGIN { exit !(e != "" && e < 0.02) }' ||
    fail "the lowered UI differs from scale 1 (RMSE $error)"

start_client doubled 1280 720 2
expect_scale_line doubled "UI scale 2"
wait_for_statistics 2
shoot_window "$shots/fit-1280x720-2.png" 3
end_run doubled

echo "ok: ui-fit ($shots/fit-640x360-1.png, $shots/fit-640x360-1-keys.png," \
    "$shots/fit-640x360-2.png, $shots/fit-1280x720-2.png)"
exit 0
