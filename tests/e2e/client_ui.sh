#!/usr/bin/env bash
# The UI on screen: the client under a private Xvfb, against qnr-server with
# an eight-second heartbeat, once with each depth convention. After the first
# heartbeat ("thump..." in the chat) and the first published statistics,
# the title, the chat window and the statistics panel must all show, and
# the validation layer (synchronisation checks on) must have nothing to say.
# The sky is pinned to a night (QNR_SKY_TIME, the server from a fresh key at
# an earlier instant), so that every text stands out against a dark sky
# whatever the hour the test runs at.
# Without a font texture or the UI atlas, set-up fails with the object's
# message. The screenshots stay in SHOT_DIR (ui-reversed.png, ui-normal.png).
# Usage: client_ui.sh QNR_CLIENT QNR_SERVER ASSET_DIR SHOT_DIR
# Exit 77 (skipped) without assets or tools.
set -u
client=$(realpath "$1")
server=$(realpath "$2")
assets=$(realpath -m "$3")
shots=$(realpath -m "$4")
source "$(dirname "$0")/../../scripts/e2e/lib.sh"
# The night view of the golden images.
golden_view from server_from
golden_view night-galaxy night

require_assets "$assets" fonts/Inconsolata-Regular.bin shaders/text.frag.spv
require_tools Xvfb xdotool import convert

make_work_dir
fail_logs=("*.err" "*.log")

mkdir -p "$shots"
QNR_SKY_TIME=$server_from start_caught_up_server "$server" "$work/server.key" 120 \
    --heartbeat-interval 8
start_xvfb "$work/xvfb.log" || fail "could not start Xvfb"

enable_validation "$work" || skip_test "the validation layer is not installed"

run_with_depth() {
    local name=$1 reversed=$2 shot="$shots/ui-$1.png"
    write_client_config "$work/qnr.toml" "$assets" info
    sed -i "/^\[graphics.renderer\]/a reversed_depth_buffer = $reversed" "$work/qnr.toml"
    (cd "$work" && QNR_SKY_TIME=$night exec "$client" qnr.toml >"$work/$name.out" 2>"$work/$name.err") &
    client_pid=$!
    wait_for_window "$client_pid" || fail "$name: no client window"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    wait_for_line "$work/$name.err" "Synchronized orbit sim" 30 || fail "$name: no checkpoint"
    # A heartbeat or two, with the welcome lines still in view; then the
    # first statistics, which need 60 frames: a software renderer on a busy
    # machine may take half a minute for them.
    sleep 10
    local waited
    for waited in $(seq 0 3 120); do
        import -window root "$shot" || fail "$name: no screenshot"
        [ "$(greenness "$shot" "160x250+$((X + 1110))+$((Y + 8))")" -gt 40 ] && break
        sleep 3
    done
    logo_escape "$window"
    expect_client_exit "$name" 20 0
    expect_clean_graphics "$name" "$work/$name.err"
    # The window is 1280 x 720 at (X, Y). Each region
    # holds text only the UI draws: title, statistics panel, chat lines and
    # the frame's title bar.
    local size_at size left top region level
    level=$(greenness "$shot" "160x250+$((X + 1110))+$((Y + 8))")
    [ "$level" -gt 40 ] || fail "$name: no statistics in the panel (greenness $level, $shot)"
    for size_at in "300x40 8 0" "460x130 10 580" "470x14 6 564"; do
        read -r size left top <<<"$size_at"
        region="$size+$((X + left))+$((Y + top))"
        level=$(variation "$shot" "$region")
        [ "$level" -gt 6 ] || fail "$name: nothing drawn in $region (variation $level, $shot)"
    done
    echo "ok: $name ($shot)"
}

# An asset directory without one texture: links to everything else.
assets_without() {
    local dir=$1 missing=$2 entry
    mkdir -p "$dir/textures"
    for entry in "$assets"/*; do
        [ "$(basename "$entry")" = textures ] || ln -s "$entry" "$dir/"
    done
    for entry in "$assets"/textures/*; do
        [ "$(basename "$entry")" = "$missing" ] || ln -s "$entry" "$dir/textures/"
    done
}

# Set-up fails with the message of the object that needed the asset; the
# client ends by itself, and what was made before the failure is released
# (the validation layer reports objects left alive at device destruction).
run_without() {
    local name=$1 missing=$2 expected=$3
    assets_without "$work/$name-assets" "$missing"
    write_client_config "$work/qnr.toml" "$work/$name-assets" info
    (cd "$work" && exec "$client" qnr.toml >"$work/$name.out" 2>"$work/$name.err") &
    client_pid=$!
    # The client ends by itself once the texture is found missing; under the
    # sanitizers, with the validation layer, getting there takes about a
    # minute.
    expect_client_exit "$name" 150 1
    grep -qF "error: Graphics system failed: $expected" "$work/$name.err" ||
        fail "$name: no report '$expected'"
    validation_clean || fail "$name: the validation layer reported findings"
    echo "ok: $name"
}

run_with_depth reversed true
run_with_depth normal false
run_without no-font-texture Planewalker3.dds.zst \
    "Failed to create TextGfx: Failed to load Planewalker3 font texture"
run_without no-ui-atlas ui_atlas_BC7.dds.zst \
    "Failed to create UiImageGfx: Failed to load texture for UI atlas (BC7)"
exit 0
