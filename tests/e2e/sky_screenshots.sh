#!/usr/bin/env bash
# The sky as a player sees it, at three instants of the hour to come that
# sky_times picks from the development server's simulation: the dominant sun
# high, the dominant sun low over the horizon, and the darkest night. The
# client runs under a private Xvfb against qnr-server, with its sky clock
# pinned through QNR_SKY_TIME and the camera turned towards the sun with the
# arrow and Page Up keys; every run is under the validation layer with
# synchronisation checks, whose findings must stay empty.
#
# Pictures: OUT_DIR/sky-high.png, sky-low.png, sky-night.png. Checks: by day
# the sky above the sun is blue and bright, at night the sky is dark.
# Usage: sky_screenshots.sh QNR_CLIENT QNR_SERVER SKY_TIMES ASSET_DIR STATE_DIR OUT_DIR
# Exit 77 (skipped) without assets or tools.
set -u
client=$(realpath "$1")
server=$(realpath "$2")
sky_times=$(realpath "$3")
assets=$(realpath -m "$4")
state_dir=$(realpath -m "$5")
out_dir=$(realpath -m "$6")
source "$(dirname "$0")/../../scripts/e2e/lib.sh"

require_assets "$assets" buffers/sample_terrain.raw.zst meshes/star/star_vertices.bin
require_tools Xvfb xdotool import convert

make_work_dir

mkdir -p "$state_dir" "$out_dir"
start_caught_up_server "$server" "$state_dir/server.key" 240
# The server keeps its state file as of its last save; sky_times catches it
# up to now exactly as the server does.
"$sky_times" "$state_dir/server.key.orbit" >"$work/times.txt" || fail "sky_times failed"
cat "$work/times.txt"

start_xvfb "$work/xvfb.log" || fail "could not start Xvfb"
enable_validation "$work" || skip_test "the validation layer is not installed"
write_client_config "$work/qnr.toml" "$assets" trace

# Holds KEY for the time the walker needs to turn ANGLE radians (1.6 rad/s).
hold_for_angle() {
    local key=$1 angle=$2 seconds
    seconds=$(awk -v a="$angle" 'BEGIN { a = a < 0 ? -a : a; printf "%.3f", a / 1.6 }')
    # One xdotool run, so that no process start lengthens the hold.
    xdotool keydown "$key" sleep "$seconds" keyup "$key"
}

# The colour of one pixel as "r g b" in 0..255.
pixel() {
    convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- |
        sed -n 's/.*srgb(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1 \2 \3/p'
}

shoot() {
    local label=$1 at=$2 yaw=$3 pitch=$4 picture="$out_dir/sky-$1.png"
    (cd "$work" && QNR_SKY_TIME=$at exec "$client" qnr.toml >"$work/$label.out" 2>"$work/$label.err") &
    client_pid=$!
    wait_for_window "$client_pid" || fail "$label: no client window"
    wait_for_line "$work/$label.err" "Synchronized orbit sim" 30 || fail "$label: no checkpoint was applied"
    # A software driver takes seconds over the first frame with the terrain.
    wait_for_line "$work/$label.err" "First frame presented" 60 || fail "$label: no frame was presented"
    xdotool windowfocus --sync "$window"
    # Yaw grows to the left; turn the shorter way round.
    local turn
    turn=$(awk -v y="$yaw" 'BEGIN { pi = 3.14159265; if (y > pi) y -= 2 * pi; printf "%.4f", y }')
    if awk -v y="$turn" 'BEGIN { exit !(y > 0) }'; then
        hold_for_angle Left "$turn"
    else
        hold_for_angle Right "$turn"
    fi
    hold_for_angle Page_Up "$pitch"
    # Frames after the turn, not one drawn during it.
    wait_for_frames "$label" "$work/$label.err" 3 60
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$picture" ||
        fail "$label: no screenshot"
    logo_escape "$window"
    expect_client_exit "$label" 20 0
    expect_clean_graphics "$label" "$work/$label.err"
    echo "ok: $label at $at, picture $picture"
}

while read -r label at yaw pitch _; do
    shoot "$label" "$at" "$yaw" "$pitch"
done <"$work/times.txt"

# A patch of sky near the top edge, away from the suns' discs.
read -r r g b <<<"$(pixel "$out_dir/sky-high.png" 40 12)"
echo "sky-high top-left: $r $g $b"
[ "$b" -gt "$r" ] && [ "$b" -ge 100 ] || fail "the day sky is not blue ($r $g $b)"
read -r r g b <<<"$(pixel "$out_dir/sky-night.png" 40 12)"
echo "sky-night top-left: $r $g $b"
[ $((r + g + b)) -lt 120 ] || fail "the night sky is not dark ($r $g $b)"
echo "ok: sky by day and by night"
exit 0
