#!/usr/bin/env bash
# The settings players look for, one part per run, each under a private Xvfb
# and the validation layer (synchronisation checks on) against qnr-server,
# whose findings must stay empty:
#
#   brightness      the noon view at brightness -1, 0, +1 and +2, the UI hidden
#                   with F2: each stop brightens the picture.
#   field-of-view   field_of_view = 100 widens the view from the start: more
#                   of the ground's patches are drawn than at the default 60.
#   mouse-look      mouse_look = "toggle" with invert_mouse_y: a right click
#                   captures the pointer (the chat says once how to leave),
#                   moving the mouse up tilts the view down, a second right
#                   click lets go and the mouse no longer looks.
#   vsync           vsync true, false and "auto" each log the present mode
#                   chosen for them.
#   background-cap  background_fps_cap = 15: with the keyboard in another
#                   window the frame rate falls to at most 15 a second, and
#                   comes back when the window has it again.
#   hide-ui         F2 hides every UI element; a Print Screen taken then has
#                   none; a chat line that came meanwhile shows on F2 again.
#   ui-scale-auto   ui_scale = "auto" on a display of 192 DPI lays the UI of a
#                   1280 x 720 window out at 2.
#
# The sky is pinned (QNR_SKY_TIME, the server at an earlier instant), so
# pictures do not depend on the hour the test runs at. Pictures stay in
# SHOT_DIR: brightness*.png, fov-60.png, fov-100.png, mouse-down.png,
# hide-ui.png (the Print Screen), hide-ui-back.png.
# Usage: player_settings.sh PART QNR_CLIENT QNR_SERVER ASSET_DIR SHOT_DIR
# Exit 77 (skipped) without assets or tools.
set -u
part=$1
client=$(realpath "$2")
server=$(realpath "$3")
assets=$(realpath -m "$4")
shots=$(realpath -m "$5")
source "$(dirname "$0")/../../scripts/e2e/lib.sh"
golden_view noon noon noon_pose
golden_view grayboxes grayboxes_at grayboxes_pose
# Level, looking across the ground.
level_pose="-40,-40,0.0,3.1306"

require_assets "$assets" buffers/sample_terrain.raw.zst fonts/Inconsolata-Regular.bin
require_tools Xvfb xdotool import convert
[ "$part" = background-cap ] && require_tools xwininfo

make_work_dir
fail_logs=("*.err" "*.log")
mkdir -p "$shots"

xvfb_args=()
[ "$part" = ui-scale-auto ] && xvfb_args=(-dpi 192)
start_player_world "${xvfb_args[@]}"

# Writes $work/NAME.toml: the top-level lines of standard input, then the
# usual tables at 640 x 360.
config() {
    { cat; printf '[window]\nwidth = 640\nheight = 360\n'; } | write_run_config "$1"
}

brightness() {
    local b level previous= figures=
    for b in -1 0 1 2; do
        config "brightness$b" <<<"brightness = $b"
        start_run "brightness$b" "$noon" "$noon_pose"
        xdotool key F2
        wait_for_line "$work/brightness$b.err" "UI hidden" 10 || fail "brightness $b: F2 hid nothing"
        shoot_window "$shots/brightness$b.png" 5
        end_run "brightness$b"
        level=$(mean_level_exact "$shots/brightness$b.png")
        figures+=" $b:$level"
        if [ -n "$previous" ]; then
            awk -v a="$previous" -v b="$level" 'BEGIN { exit !(b > a + 2) }' ||
                fail "brightness $b is not brighter than the stop below ($level after $previous)"
        fi
        previous=$level
    done
    echo "noon's mean level (0-255) by brightness:$figures"
    echo "ok: brightness ($shots/brightness0.png, $shots/brightness1.png)"
}

# The largest ground patch count the debug log gave in FILE.
ground_patches() {
    sed -n 's/.*Ground: \([0-9]*\) patches.*/\1/p' "$1" | sort -n | tail -n 1
}

field_of_view() {
    config fov-60 </dev/null
    config fov-100 <<<"field_of_view = 100"
    start_run fov-60 "$noon" "$level_pose"
    shoot_window "$shots/fov-60.png" 4
    end_run fov-60
    start_run fov-100 "$noon" "$level_pose"
    grep -q "Field of view 100°" "$work/fov-100.err" || fail "fov-100: no field of view 100°"
    shoot_window "$shots/fov-100.png" 4
    end_run fov-100
    local narrow wide
    narrow=$(ground_patches "$work/fov-60.err")
    wide=$(ground_patches "$work/fov-100.err")
    echo "ground patches drawn: $narrow at 60°, $wide at 100°"
    [ -n "$narrow" ] && [ -n "$wide" ] && [ "$wide" -gt "$narrow" ] ||
        fail "the ground does not follow the wider view ($narrow, $wide)"
    echo "ok: field-of-view ($shots/fov-100.png)"
}

mouse_look() {
    config mouse <<TOML
mouse_look = "toggle"
invert_mouse_y = true
TOML
    # Looking up into the sky: the ground is below the view.
    start_run mouse "$noon" "$noon_pose"
    local err="$work/mouse.err" before after
    before=$(ground_patches "$err")
    shoot_window "$work/mouse-before.png" 3
    xdotool mousemove --window "$window" 320 180 click 3
    wait_for_line "$err" "Mouse look on" 10 || fail "mouse: a right click did not look"
    # Up by 200 pixels: with the axis inverted, the view tilts down by 0.63
    # radians, and the ground comes into it.
    local i
    for i in $(seq 10); do xdotool mousemove_relative -- 0 -20 sleep 0.05; done
    shoot_window "$shots/mouse-down.png" 4
    after=$(ground_patches "$err")
    xdotool click 3
    wait_for_line "$err" "Mouse look off" 10 || fail "mouse: a second click did not end it"
    shoot_window "$work/mouse-still.png" 3
    # The pointer is drawn into Xvfb's picture: it goes back to where it was
    # once the client has had the motion.
    eval "$(xdotool getmouselocation --shell)"
    for i in $(seq 10); do xdotool mousemove_relative -- 0 20 sleep 0.05; done
    xdotool mousemove "$X" "$Y"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    shoot_window "$work/mouse-after.png" 4
    end_run mouse
    # The input loop's own line, not the chat's hint (which the log shows too).
    [ "$(grep -c "Mouse look on$" "$err")" -eq 1 ] || fail "mouse: looked more than once"
    echo "ground patches drawn: $before looking up, $after after moving the mouse up"
    [ "$after" -gt $((before + 10)) ] || fail "mouse: moving up did not tilt the inverted view down"
    # Left of the statistics panel, whose figures change on their own, and
    # above the chat, which takes lines when the server's heartbeat or the
    # slow-frame hint says so.
    convert "$work/mouse-still.png" -crop 460x198+0+0 +repage "$work/still-scene.png"
    convert "$work/mouse-after.png" -crop 460x198+0+0 +repage "$work/after-scene.png"
    compare -metric AE -fuzz 2% "$work/still-scene.png" "$work/after-scene.png" null: \
        2>"$work/ae" || fail "mouse: the view moved after the second click ($(cat "$work/ae") pixels)"
    echo "ok: mouse-look ($shots/mouse-down.png)"
}

vsync() {
    local v mode figures=
    for v in true false '"auto"'; do
        config "vsync-${v//\"/}" <<TOML
TOML
        sed -i "/^asset_path = /a vsync = $v" "$work/vsync-${v//\"/}.toml"
        start_run "vsync-${v//\"/}" "$noon" "$noon_pose"
        end_run "vsync-${v//\"/}"
        mode=$(sed -n 's/.*Vsync [a-z]*: present mode \([A-Za-z]*\).*/\1/p' "$work/vsync-${v//\"/}.err" |
            head -n 1)
        [ -n "$mode" ] || fail "vsync $v: no present mode logged"
        figures+=" vsync=$v:$mode"
    done
    echo "present modes:$figures"
    [[ "$figures" == *"vsync=true:Fifo "* ]] || fail "vsync = true did not take FIFO"
    echo "ok: vsync"
}

# The frame rates of the frame log's windows in FILE from line FROM on.
rates_from() {
    tail -n +"$2" "$1" | sed -n 's/.*Frame window: \([0-9.]*\) fps.*/\1/p'
}

background_cap() {
    # A small scene and no UI, so that the frame rate with the keyboard is
    # well above the cap even on a busy machine.
    config background <<<""
    sed -i "/^asset_path = /a background_fps_cap = 15\nrender_scale = 0.35" "$work/background.toml"
    start_run background "$noon" "$noon_pose"
    xdotool key F2
    # A window of figures with the keyboard, one without it, one with it
    # again; each window is 60 frames.
    local err="$work/background.err" mark focused unfocused back root
    settled_window
    focused=$(rates_from "$err" "$mark" | tail -n 1)
    root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
    xdotool windowfocus "$root"
    wait_for_line "$err" "The window lost the keyboard" 10 || fail "background: the focus stayed"
    settled_window
    unfocused=$(rates_from "$err" "$mark" | tail -n 1)
    xdotool windowfocus --sync "$window"
    wait_for_line "$err" "The window has the keyboard" 10 || fail "background: no focus back"
    settled_window
    back=$(rates_from "$err" "$mark" | tail -n 1)
    end_run background
    echo "frames per second: $focused with the keyboard, $unfocused without, $back with it again"
    [ -n "$focused" ] && [ -n "$unfocused" ] && [ -n "$back" ] || fail "background: too few figures"
    awk -v u="$unfocused" 'BEGIN { exit !(u <= 15.5) }' ||
        fail "background: $unfocused frames a second without the keyboard"
    awk -v f="$back" -v u="$unfocused" 'BEGIN { exit !(f > u + 3) }' ||
        fail "background: the frame rate did not come back ($back)"
    echo "ok: background-cap"
}

# Sets mark to the log line after which the second frame window from now
# begins, once its figures are there: the first may straddle the change.
settled_window() {
    # The line after the last one now: tail -n +N starts at line N itself.
    mark=$(($(wc -l <"$work/background.err") + 1))
    wait_for_rate_after "$mark"
    mark=$(($(wc -l <"$work/background.err") + 1))
    wait_for_rate_after "$mark"
}

# Waits up to a minute for a frame window's figures after line FROM.
wait_for_rate_after() {
    local i
    for i in $(seq 600); do
        [ -n "$(rates_from "$work/background.err" "$1")" ] && return 0
        sleep 0.1
    done
    fail "background: no frame window's figures for a minute"
}

hide_ui() {
    # The pictures go to a directory of the test's own.
    export XDG_CONFIG_HOME="$work/xdg"
    mkdir -p "$XDG_CONFIG_HOME" "$work/pictures"
    printf 'XDG_PICTURES_DIR="%s"\n' "$work/pictures" >"$XDG_CONFIG_HOME/user-dirs.dirs"
    config hide-ui </dev/null
    start_run hide-ui "$noon" "$grayboxes_pose"
    # The title and the banner at the top left, the chat at the bottom left.
    local title="300x36+0+0" chat="470x150+6+204" saved
    shoot_window "$work/shown.png" 4
    xdotool key F2
    wait_for_line "$work/hide-ui.err" "UI hidden" 10 || fail "hide-ui: F2 hid nothing"
    shoot_window "$work/hidden.png" 4
    xdotool key Print
    wait_for_line "$work/hide-ui.err" "Screenshot saved" 30 || fail "hide-ui: no screenshot saved"
    saved=$(sed -n 's/^INFO: Screenshot saved: \(.*\.png\).*/\1/p' "$work/hide-ui.err" | head -n 1)
    [ -f "$saved" ] || fail "hide-ui: no file $saved"
    cp "$saved" "$shots/hide-ui.png"
    xdotool key F2
    wait_for_line "$work/hide-ui.err" "UI shown" 10 || fail "hide-ui: F2 did not bring it back"
    shoot_window "$shots/hide-ui-back.png" 4
    end_run hide-ui
    local shown hidden printed back
    shown=$(variation "$work/shown.png" "$title")
    hidden=$(variation "$work/hidden.png" "$title")
    printed=$(variation "$shots/hide-ui.png" "$title")
    echo "title area spread: $shown shown, $hidden hidden, $printed in the Print Screen"
    [ "$hidden" -lt "$shown" ] && [ "$printed" -lt "$shown" ] || fail "hide-ui: the title stayed"
    # The line "Screenshot saved: ..." came while hidden: the chat differs.
    [ "$(variation "$shots/hide-ui-back.png" "$chat")" -gt "$(variation "$work/hidden.png" "$chat")" ] ||
        fail "hide-ui: no chat back"
    compare -metric AE -fuzz 5% "$work/shown.png" "$shots/hide-ui-back.png" null: 2>"$work/ae" &&
        fail "hide-ui: the chat line that came meanwhile is not shown"
    [ "$(variation "$shots/hide-ui-back.png" "$title")" -ge $((shown - 2)) ] ||
        fail "hide-ui: no title back"
    echo "ok: hide-ui ($shots/hide-ui.png)"
}

ui_scale_auto() {
    # A window with room for the UI at 2 (640 x 360 at 1 is the least).
    write_run_config ui-auto <<TOML
ui_scale = "auto"
[window]
width = 1280
height = 720
TOML
    # Xvfb's RandR output has no physical size; SDL's plain Xlib path reads
    # the screen's, which -dpi sets.
    export SDL_VIDEO_X11_XRANDR=0
    start_run ui-auto "$noon" "$noon_pose"
    end_run ui-auto
    grep -q "UI scale 2$" "$work/ui-auto.err" || fail "ui-scale-auto: not 2 at 192 DPI"
    echo "ok: ui-scale-auto"
}

case "$part" in
    brightness) brightness ;;
    field-of-view) field_of_view ;;
    mouse-look) mouse_look ;;
    vsync) vsync ;;
    background-cap) background_cap ;;
    hide-ui) hide_ui ;;
    ui-scale-auto) ui_scale_auto ;;
    *) fail "unknown part $part" ;;
esac
exit 0
