#!/usr/bin/env bash
# What a new player reaches from the keyboard, one part per run, each under a
# private Xvfb and the validation layer (synchronisation checks on) against
# qnr-server, whose findings must stay empty:
#
#   key-list    with walking forward bound to I: F1 shows the key list over
#               the scene, Escape closes it, F1 twice opens and closes it.
#   sky         from a daytime start, `]` eleven times shows the night (and
#               the calendar line's "+11 h"), `\` brings the day back.
#   fullscreen  Alt+Enter fills the screen, Alt+Enter again gives the window
#               its size back; Ctrl+Enter does nothing.
#   ui-scale    ui_scale = 2 in a 1280 x 720 window shows the chat as a
#               640 x 360 window at 1.0 does, twice the size.
#
# The sky is pinned (QNR_SKY_TIME, the server at an earlier instant), so
# pictures do not depend on the hour the test runs at. Pictures stay in
# SHOT_DIR: key-list.png, sky-day.png, sky-night.png, ui-scale-1.png,
# ui-scale-2.png.
# Usage: player_keys.sh PART QNR_CLIENT QNR_SERVER ASSET_DIR SHOT_DIR
# Exit 77 (skipped) without assets or tools.
set -u
part=$1
client=$(realpath "$2")
server=$(realpath "$3")
assets=$(realpath -m "$4")
shots=$(realpath -m "$5")
# Instants and poses of the golden views (tests/golden/views.txt).
server_from=1575158400
noon=1575159380
night=1575160970
galaxy_pose="-40,-40,0.2379,-2.1524"
source "$(dirname "$0")/../../scripts/e2e/lib.sh"

require_assets "$assets" buffers/sample_terrain.raw.zst fonts/Inconsolata-Regular.bin
require_tools Xvfb xdotool import convert

make_work_dir wm_pid
fail_logs=("*.err" "*.log")
mkdir -p "$shots"

QNR_SKY_TIME=$server_from start_caught_up_server "$server" "$work/server.key" 120 \
    --heartbeat-interval 3600
start_xvfb "$work/xvfb.log" || fail "could not start Xvfb"
enable_validation "$work" || skip_test "the validation layer is not installed"

# Grey-level spread (0 to 255) and mean (0 to 255) of a rectangle WxH+X+Y.
variation() {
    convert "$1" -crop "$2" +repage -colorspace gray -format '%[fx:int(255*standard_deviation)]' info:
}
mean_level() {
    convert "$1" -crop "$2" +repage -colorspace gray -format '%[fx:int(255*mean)]' info:
}
# Mean red, green and blue of a rectangle, 0 to 255 each.
mean_rgb() {
    convert "$1" -crop "$2" +repage -scale 1x1\! -depth 8 txt:- |
        sed -n 's/.*srgb(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1 \2 \3/p'
}

# Starts the client as NAME with the configuration in $work/NAME.toml, the
# sky pinned at AT and the walker at POSE; waits for its first frame and
# the window's geometry (X, Y, WIDTH, HEIGHT).
start_client() {
    local name=$1 at=$2 pose=$3
    (cd "$work" && QNR_SKY_TIME=$at QNR_TEST_POSE=$pose exec "$client" "$name.toml" \
        >"$work/$name.out" 2>"$work/$name.err") &
    client_pid=$!
    client_err="$work/$name.err"
    wait_for_window "$client_pid" || fail "$name: no client window"
    wait_for_line "$work/$name.err" "Synchronized orbit sim" 30 || fail "$name: no checkpoint"
    wait_for_line "$work/$name.err" "First frame presented" 90 || fail "$name: no frame presented"
    xdotool windowfocus --sync "$window"
    eval "$(xdotool getwindowgeometry --shell "$window")"
}

# The window's content once the client has presented FRAMES more frames.
shoot() {
    wait_for_frames "$1" "$client_err" "$2" 60
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1" || fail "no screenshot $1"
}

finish_client() {
    local name=$1
    logo_escape "$window"
    expect_client_exit "$name" 20 0
    expect_clean_graphics "$name" "$work/$name.err"
}

config() {
    write_client_config "$work/$1.toml" "$assets" trace
    cat >>"$work/$1.toml"
}

key_list() {
    config key-list <<TOML
[window]
width = 1280
height = 720
[keys]
walk_forward = ["I", "Up"]
TOML
    start_client key-list "$night" "$galaxy_pose"
    # The middle of the window, where the list appears.
    local middle="600x400+340+160" before shown closed
    shoot "$work/before.png" 3
    xdotool key F1
    shoot "$shots/key-list.png" 3
    xdotool key Escape
    shoot "$work/closed.png" 3
    xdotool key F1 sleep 1 key F1
    shoot "$work/closed-again.png" 3
    finish_client key-list
    before=$(variation "$work/before.png" "$middle")
    shown=$(variation "$shots/key-list.png" "$middle")
    closed=$(variation "$work/closed.png" "$middle")
    echo "middle of the window: spread $before before, $shown with the list, $closed after"
    [ "$shown" -gt $((before + 8)) ] || fail "F1 showed no key list ($shots/key-list.png)"
    [ "$closed" -lt $((before + 4)) ] || fail "Escape left the key list open"
    [ "$(variation "$work/closed-again.png" "$middle")" -lt $((before + 4)) ] ||
        fail "F1 did not close the key list"
    grep -q "walk_forward: I, Up" "$work/key-list.err" || fail "the rebinding was not read"
    echo "ok: key-list ($shots/key-list.png)"
}

sky() {
    config sky <<TOML
[window]
width = 640
height = 360
TOML
    start_client sky "$noon" "$galaxy_pose"
    # A strip of sky under the title, above the horizon.
    local strip="300x40+170+90" r g b
    shoot "$shots/sky-day.png" 3
    # The night of the golden views is 1590 s after noon, 10.6 hours of the
    # planet's day (150 s each): eleven presses reach it.
    local i
    for i in $(seq 11); do xdotool key bracketright sleep 0.2; done
    wait_for_line "$work/sky.err" "Sky shown at \+11 h" 10 || fail "sky: no +11 h"
    shoot "$shots/sky-night.png" 3
    xdotool key backslash
    wait_for_line "$work/sky.err" "Sky shown at the present" 10 || fail "sky: not back"
    shoot "$work/sky-back.png" 3
    finish_client sky
    # By day the sky is blue; at night the galaxy band is grey under a
    # night exposure.
    read -r r g b <<<"$(mean_rgb "$shots/sky-day.png" "$strip")"
    echo "day sky: $r $g $b"
    [ "$b" -gt $((r + 25)) ] || fail "the day sky is not blue ($r $g $b)"
    read -r r g b <<<"$(mean_rgb "$shots/sky-night.png" "$strip")"
    echo "after ]: $r $g $b"
    [ "$b" -lt $((r + 10)) ] && [ $((r + g + b)) -lt 200 ] ||
        fail "eleven hours later it is not night ($r $g $b)"
    read -r r g b <<<"$(mean_rgb "$work/sky-back.png" "$strip")"
    echo "after \\: $r $g $b"
    [ "$b" -gt $((r + 25)) ] || fail "\\ did not bring the day back ($r $g $b)"
    echo "ok: sky ($shots/sky-day.png, $shots/sky-night.png)"
}

# Waits up to ten seconds for the window manager to give the window the size
# "W H"; sets X, Y, WIDTH and HEIGHT.
wait_for_size() {
    for _ in $(seq 100); do
        eval "$(xdotool getwindowgeometry --shell "$window")"
        [ "$WIDTH $HEIGHT" = "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

fullscreen() {
    require_tools jwm
    # No tray, no desktop: only the frames and the full-screen state.
    printf '<?xml version="1.0"?>\n<JWM></JWM>\n' >"$work/jwmrc"
    jwm -f "$work/jwmrc" >"$work/jwm.log" 2>&1 &
    wm_pid=$!
    # The window manager has taken the display once it names itself on the root.
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    config fullscreen <<TOML
[window]
width = 640
height = 360
TOML
    start_client fullscreen "$night" "$galaxy_pose"
    local screen
    screen=$(xdotool getdisplaygeometry)
    [ "$WIDTH x $HEIGHT" = "640 x 360" ] || fail "the window starts at ${WIDTH}x$HEIGHT"
    xdotool key ctrl+Return
    sleep 2
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$WIDTH x $HEIGHT" = "640 x 360" ] || fail "Ctrl+Enter changed the window (${WIDTH}x$HEIGHT)"
    xdotool key alt+Return
    wait_for_line "$work/fullscreen.err" "Full screen on display 0" 10 || fail "no full screen"
    wait_for_size "$screen" || fail "full screen is ${WIDTH}x$HEIGHT, the screen $screen"
    shoot "$work/full.png" 3
    [ "$(variation "$work/full.png" "400x300+1400+700")" -gt 2 ] ||
        fail "nothing drawn in the full screen's far corner"
    xdotool key alt+Return
    wait_for_line "$work/fullscreen.err" "Windowed at 640 x 360" 10 || fail "no way back"
    wait_for_size "640 360" || fail "back from full screen at ${WIDTH}x$HEIGHT"
    finish_client fullscreen
    echo "ok: fullscreen ($screen and back)"
}

ui_scale() {
    # Once 640 x 360 at the specified sizes, once twice as large at scale 2.
    config ui-scale-1 <<TOML
[window]
width = 640
height = 360
TOML
    config ui-scale-2 <<TOML
[window]
width = 1280
height = 720
TOML
    # A top-level key: before the first table.
    sed -i '1i ui_scale = 2' "$work/ui-scale-2.toml"
    start_client ui-scale-1 "$night" "$galaxy_pose"
    shoot "$shots/ui-scale-1.png" 3
    finish_client ui-scale-1
    start_client ui-scale-2 "$night" "$galaxy_pose"
    grep -q "UI scale 2" "$work/ui-scale-2.err" || fail "ui-scale-2: no UI scale 2"
    shoot "$shots/ui-scale-2.png" 3
    finish_client ui-scale-2
    convert "$shots/ui-scale-2.png" -resize 640x360\! "$work/halved.png"
    # The chat window: 470 x 150, 6 pixels from the left and bottom edges.
    local chat="470x150+6+204" error
    convert "$work/halved.png" -crop "$chat" +repage "$work/chat-2.png"
    convert "$shots/ui-scale-1.png" -crop "$chat" +repage "$work/chat-1.png"
    error=$(compare -metric RMSE "$work/chat-2.png" "$work/chat-1.png" null: 2>&1 |
        sed -n 's/.*(\([0-9.e-]*\)).*/\1/p')
    echo "chat at scale 2, halved, against scale 1: RMSE $error"
    awk -v e="$error" 'BEGIN { exit !(e != "" && e < 0.06) }' ||
        fail "the scaled chat differs from the unscaled one (RMSE $error)"
    [ "$(variation "$shots/ui-scale-2.png" "900x280+14+420")" -gt 10 ] ||
        fail "no chat in the upper half of the scaled window's chat area"
    echo "ok: ui-scale ($shots/ui-scale-2.png)"
}

case "$part" in
    key-list) key_list ;;
    sky) sky ;;
    fullscreen) fullscreen ;;
    ui-scale) ui_scale ;;
    *) fail "unknown part $part" ;;
esac
exit 0
