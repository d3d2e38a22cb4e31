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
source "$(dirname "$0")/../../scripts/e2e/lib.sh"
golden_view noon noon
golden_view night-galaxy night galaxy_pose

require_assets "$assets" buffers/sample_terrain.raw.zst fonts/Inconsolata-Regular.bin
require_tools Xvfb xdotool import convert

make_work_dir wm_pid
fail_logs=("*.err" "*.log")
mkdir -p "$shots"

start_player_world

key_list() {
    write_run_config key-list <<TOML
[window]
width = 1280
height = 720
[keys]
walk_forward = ["I", "Up"]
TOML
    start_run key-list "$night" "$galaxy_pose"
    # The middle of the window, where the list appears.
    local middle="600x400+340+160" before shown closed
    shoot_window "$work/before.png" 3
    xdotool key F1
    shoot_window "$shots/key-list.png" 3
    xdotool key Escape
    shoot_window "$work/closed.png" 3
    xdotool key F1 sleep 1 key F1
    shoot_window "$work/closed-again.png" 3
    end_run key-list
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
    write_run_config sky <<TOML
[window]
width = 640
height = 360
TOML
    start_run sky "$noon" "$galaxy_pose"
    # A strip of sky under the title, above the horizon.
    local strip="300x40+170+90" r g b
    shoot_window "$shots/sky-day.png" 3
    # The night of the golden views is 1590 s after noon, 10.6 hours of the
    # planet's day (150 s each): eleven presses reach it.
    local i
    for i in $(seq 11); do xdotool key bracketright sleep 0.2; done
    wait_for_line "$work/sky.err" "Sky shown at \+11 h" 10 || fail "sky: no +11 h"
    shoot_window "$shots/sky-night.png" 3
    xdotool key backslash
    wait_for_line "$work/sky.err" "Sky shown at the present" 10 || fail "sky: not back"
    shoot_window "$work/sky-back.png" 3
    end_run sky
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
    write_run_config fullscreen <<TOML
[window]
width = 640
height = 360
TOML
    start_run fullscreen "$night" "$galaxy_pose"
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
    shoot_window "$work/full.png" 3
    [ "$(variation "$work/full.png" "400x300+1400+700")" -gt 2 ] ||
        fail "nothing drawn in the full screen's far corner"
    xdotool key alt+Return
    wait_for_line "$work/fullscreen.err" "Windowed at 640 x 360" 10 || fail "no way back"
    wait_for_size "640 360" || fail "back from full screen at ${WIDTH}x$HEIGHT"
    end_run fullscreen
    echo "ok: fullscreen ($screen and back)"
}

ui_scale() {
    # Once 640 x 360 at the specified sizes, once twice as large at scale 2.
    write_run_config ui-scale-1 <<TOML
[window]
width = 640
height = 360
TOML
    write_run_config ui-scale-2 <<TOML
[window]
width = 1280
height = 720
TOML
    # A top-level key: before the first table.
    sed -i '1i ui_scale = 2' "$work/ui-scale-2.toml"
    start_run ui-scale-1 "$night" "$galaxy_pose"
    shoot_window "$shots/ui-scale-1.png" 3
    end_run ui-scale-1
    start_run ui-scale-2 "$night" "$galaxy_pose"
    grep -q "UI scale 2" "$work/ui-scale-2.err" || fail "ui-scale-2: no UI scale 2"
    shoot_window "$shots/ui-scale-2.png" 3
    end_run ui-scale-2
    convert "$shots/ui-scale-2.png" -resize 640x360\! "$work/halved.png"
    # The chat window: 470 x 150, 6 pixels from the left and bottom edges.
    local chat="470x150+6+204" error
    error=$(region_rmse "$work/halved.png" "$shots/ui-scale-1.png" "$chat")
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
