#!/usr/bin/env bash
# A sky asset missing from the asset directory ends the graphics set-up with
# the message of the object that needed it, wrapped in its creation message
# and in "Graphics system failed"; the client then ends by itself with status
# 1, and what was made before the failure is released without a finding from
# the validation layer.
# Usage: client_missing_asset.sh QNR_CLIENT ASSET_DIR
# Exit 77 (skipped) without the generated assets or the tools.
set -u
client=$(realpath "$1")
assets=$(realpath -m "$2")
source "$(dirname "$0")/../../scripts/e2e/lib.sh"

require_assets "$assets" meshes/star/star_vertices.bin
require_tools Xvfb

make_work_dir
fail_logs=("*.err" validation.log)
fail_lines=20

start_xvfb "$work/xvfb.log" || fail "could not start Xvfb"
enable_validation "$work" || skip_test "the validation layer is not installed"

# Each case: the file taken away, then the start of the report it must give.
cases=(
    "shaders/galaxy.frag.spv|error: Graphics system failed: Failed to create stars: Failed to create pipeline for galaxy rendering: "
    "textures/milkyway_cubemap_BC1.dds.zst|error: Graphics system failed: Failed to create stars: Failed to load milkyway cubemap (BC1): "
    "meshes/star/star_vertices.bin|error: Graphics system failed: Failed to create stars: Failed to open star vertices file: "
    "shaders/suns.vert.spv|error: Graphics system failed: Failed to create suns: failed to create pipeline for sun rendering: "
)
n=0
for c in "${cases[@]}"; do
    missing=${c%%|*}
    expected=${c#*|}
    n=$((n + 1))
    dir="$work/assets$n"
    # A copy made of links, less the one file.
    cp -rs "$assets" "$dir"
    rm -f "$dir/$missing"
    write_offline_config "$work/qnr$n.toml" "$dir" ""
    (cd "$work" && exec "$client" "qnr$n.toml" >"$work/case$n.out" 2>"$work/case$n.err") &
    client_pid=$!
    expect_client_exit "without $missing" 30 1
    grep -qF "$expected" "$work/case$n.err" || fail "without $missing: no line starting '$expected'"
    validation_clean || fail "without $missing: the validation layer reported findings"
    echo "ok: without $missing"
done
exit 0
