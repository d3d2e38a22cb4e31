#!/usr/bin/env bash
# The live frame against stored golden images. Each view in GOLDEN_DIR/views.txt
# pins the sky clock (QNR_SKY_TIME) and the walker (QNR_TEST_POSE); the client
# runs at 640x360 under a private Xvfb and the validation layer with
# synchronisation checks, against a qnr-server of its own whose simulation
# clock is pinned to the table's start instant. That server starts from the
# built-in checkpoint, so its state, the checkpoint it sends, and the client's
# catch-up to each view's instant are the same bits on every run, whatever
# the date.
#
# A frame is captured once two captures a second apart agree, then compared
# with GOLDEN_DIR/<view>.png by golden_compare (off: a channel more than 5/255
# away; at most 0.1 % of the pixels off; and no 16 x 16 tile's mean more than
# 1.5/255 away, which catches a change that moves every pixel a little). A failing view leaves the frame as
# OUT_DIR/<view>.png and the difference image as OUT_DIR/<view>-diff.png.
# With --bless the captured frames replace the golden images instead.
#
# views.txt: "from SECONDS" once, then one line per view:
#   NAME SECONDS X Z PITCH YAW [stats] [scale=S] [brightness=B] [X,Y,W,H ...]
# where the rectangles are left out of every comparison (live figures),
# "stats" waits for the first published statistics before the capture, so
# that the calendar line under the title is in the frame, and "scale=S"
# draws the scene at resolution scale S (render_scale), "brightness=B" with
# the player's brightness setting at B stops. QNR_GOLDEN_VIEWS, a list of
# names, draws only those views (scripts/bless-goldens NAME...). The
# server's heartbeat is an hour apart, so no "thump..." line moves the chat.
# Usage: golden_frames.sh QNR_CLIENT QNR_SERVER GOLDEN_COMPARE ASSET_DIR GOLDEN_DIR OUT_DIR [--bless]
# Exit 77 (skipped) without assets, tools or the validation layer.
set -u
client=$(realpath "$1")
server=$(realpath "$2")
compare=$(realpath "$3")
assets=$(realpath -m "$4")
golden_dir=$(realpath -m "$5")
out_dir=$(realpath -m "$6")
bless=${7:-}
source "$(dirname "$0")/../../scripts/e2e/lib.sh"

require_assets "$assets" buffers/sample_terrain.raw.zst meshes/star/star_vertices.bin
require_tools Xvfb xdotool import convert

make_work_dir

views="$golden_dir/views.txt"
[ -f "$views" ] || fail "no view table $views"
from=$(awk '$1 == "from" { print $2; exit }' "$views")
[ -n "$from" ] || fail "$views has no 'from' line"
mkdir -p "$out_dir"
rm -f "$out_dir"/*.png

# A fresh key and state in the scratch directory: the server integrates from
# the built-in checkpoint up to the pinned instant, a few seconds' work.
QNR_SKY_TIME=$from start_caught_up_server "$server" "$work/server.key" 120 --heartbeat-interval 3600

start_xvfb "$work/xvfb.log" || fail "could not start Xvfb"
enable_validation "$work" || skip_test "the Vulkan validation layer is not installed"
write_client_config "$work/qnr.toml" "$assets" info
cat >>"$work/qnr.toml" <<TOML
[window]
width = 640
height = 360
TOML

# Captures the window into FILE.
capture() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
}

# The first view starts from a damaged pipeline cache, which must cost one
# warning and nothing of the picture; the views after it start warm from
# the cache the one before wrote.
export XDG_CACHE_HOME="$work/cache"
mkdir -p "$XDG_CACHE_HOME/quennar"
printf 'QNRPCAC1 torn' >"$XDG_CACHE_HOME/quennar/pipeline.cache"
cache_checked=

failed=()
shoot() {
    local name=$1 at=$2 x=$3 z=$4 pitch=$5 yaw=$6
    shift 6
    local masks=() r stats= scale= brightness=
    for r in "$@"; do
        case $r in
            stats) stats=1 ;;
            scale=*) scale=${r#scale=} ;;
            brightness=*) brightness=${r#brightness=} ;;
            *) masks+=(--mask "$r") ;;
        esac
    done
    local frame="$out_dir/$name.png" config=qnr.toml
    if [ -n "$scale" ] || [ -n "$brightness" ]; then
        config=$name.toml
        # A top-level key goes before the first table.
        { [ -z "$brightness" ] || echo "brightness = $brightness"; cat "$work/qnr.toml"; } |
            if [ -n "$scale" ]; then sed "/^asset_path = /a render_scale = $scale"; else cat; fi \
                >"$work/$config"
    fi
    (cd "$work" && QNR_SKY_TIME=$at QNR_TEST_POSE="$x,$z,$pitch,$yaw" QNR_NO_SLOW_FRAME_HINT=1 \
        exec "$client" "$config" >"$work/$name.out" 2>"$work/$name.err") &
    client_pid=$!
    wait_for_window "$client_pid" || fail "$name: no client window"
    wait_for_line "$work/$name.err" "Synchronized orbit sim" 60 || fail "$name: no checkpoint was applied"
    # The first frames after the checkpoint may still show the sky before
    # it; a frame is taken once it stands still. A window not yet drawn is
    # black and stands still too, and a busy machine may take seconds over
    # the first frame: the texts on top make any drawn frame not all black.
    sleep 2
    local drawn=
    for _ in $(seq 60); do
        capture "$work/$name-a.png" || fail "$name: no screenshot"
        if [ "$(convert "$work/$name-a.png" -format '%[fx:maxima]' info:)" != 0 ]; then
            drawn=1
            break
        fi
        sleep 1
    done
    [ -n "$drawn" ] || fail "$name: the window stayed black for a minute"
    if [ -n "$stats" ]; then
        # The panel's top right corner, where the green frame-rate lines
        # appear; a software renderer on a busy machine takes a while.
        local shown=
        for _ in $(seq 120); do
            capture "$work/$name-a.png" || fail "$name: no screenshot"
            if [ "$(greenness "$work/$name-a.png" "$((WIDTH - 170))x150+$((WIDTH - 170))+0")" -gt 40 ]; then
                shown=1
                break
            fi
            sleep 1
        done
        [ -n "$shown" ] || fail "$name: no statistics after two minutes"
    fi
    capture "$work/$name-a.png" || fail "$name: no screenshot"
    local steady=
    for _ in $(seq 10); do
        sleep 1
        capture "$work/$name-b.png" || fail "$name: no screenshot"
        if "$compare" --exact "${masks[@]}" "$work/$name-a.png" "$work/$name-b.png" \
            "$work/$name-unsteady.png" >/dev/null; then
            steady=1
            break
        fi
        mv "$work/$name-b.png" "$work/$name-a.png"
    done
    [ -n "$steady" ] || fail "$name: the frame kept changing"
    mv "$work/$name-a.png" "$frame"

    logo_escape "$window"
    expect_client_exit "$name" 30 0
    expect_clean_graphics "$name" "$work/$name.err"
    local refused
    refused=$(grep -c 'Pipeline cache .* is not used' "$work/$name.err")
    if [ -z "$cache_checked" ]; then
        [ "$refused" -eq 1 ] || fail "$name: a damaged pipeline cache gave $refused warnings, not one"
        cache_checked=1
    else
        [ "$refused" -eq 0 ] || fail "$name: the pipeline cache the last run wrote was refused"
    fi

    if [ "$bless" = "--bless" ]; then
        cp "$frame" "$golden_dir/$name.png"
        echo "blessed: $golden_dir/$name.png"
        return
    fi
    [ -f "$golden_dir/$name.png" ] || { failed+=("$name (no golden image)"); return; }
    if "$compare" "${masks[@]}" "$golden_dir/$name.png" "$frame" "$out_dir/$name-diff.png"; then
        rm -f "$frame"
        echo "ok: $name"
    else
        failed+=("$name")
    fi
}

while read -r name at x z pitch yaw rest; do
    case $name in "" | "#"* | from) continue ;; esac
    if [ -n "${QNR_GOLDEN_VIEWS:-}" ] && ! [[ " $QNR_GOLDEN_VIEWS " == *" $name "* ]]; then
        continue
    fi
    # Word splitting of the rectangles is wanted.
    # shellcheck disable=SC2086
    shoot "$name" "$at" "$x" "$z" "$pitch" "$yaw" $rest
done <"$views"

if [ ${#failed[@]} -gt 0 ]; then
    echo "FAIL: frames differ from their golden images: ${failed[*]}"
    echo "frames and difference images are in $out_dir; scripts/bless-goldens replaces the goldens"
    exit 1
fi
echo "ok: every frame matches its golden image"
exit 0
