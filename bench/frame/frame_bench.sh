#!/usr/bin/env bash
# The frame benchmark: the client's whole frame at 1280x720 on the machine's
# Vulkan driver (lavapipe where there is no GPU) under a private Xvfb, for
# every view of the golden images (tests/golden/views.txt: the sky pinned at
# an instant, the walker at a pose) at resolution scales 1.0, 0.5 and "auto".
# For each it prints frames per second and GPU time per render pass,
# averaged over the windows of 60 frames the client publishes once the
# view's checkpoint is applied and, under "auto", the scale has had time to
# settle (the scale it settled on is printed). Then, in the same run: the
# time from process start to the first presented frame with a warm pipeline
# cache, the peak resident memory of the client, heap allocations per frame
# of the graphics thread (the counting build of the client), and vkcube at
# the same size for reference. Figures only: nothing here passes or fails.
# Usage: bench_frame [FRAMES_FOR_VKCUBE]
# Environment: QNR_BENCH_SIZE (default 1280x720), QNR_BENCH_VIEWS (names of
# views, default all), QNR_BENCH_SCALES (default "1.0 0.5 auto"),
# QNR_BENCH_WINDOWS (60-frame windows averaged, default 2).
set -u
build=$(cd "$(dirname "$0")/../.." && pwd)
source_dir="@CMAKE_SOURCE_DIR@"
source "$source_dir/scripts/e2e/lib.sh"
client="$build/client/qnr-client-counting"
server="$build/server/qnr-server"
assets="$build/assets"
views_file="$source_dir/tests/golden/views.txt"
cube_frames=${1:-600}
size=${QNR_BENCH_SIZE:-1280x720}
width=${size%x*}
height=${size#*x}
scales=${QNR_BENCH_SCALES:-1.0 0.5 auto}
wanted_views=${QNR_BENCH_VIEWS:-}
measured=${QNR_BENCH_WINDOWS:-2}

# Peak resident memory (VmHWM, kB) of a running process.
peak_rss() {
    sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$1/status" 2>/dev/null
}

work=$(mktemp -d)
xvfb_pid=
server_pid=
client_pid=
cleanup() {
    [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# lib.sh's helpers report failures through this.
fail() {
    echo "bench_frame: $*"
    exit 1
}

for tool in Xvfb xdotool vkcube; do
    command -v "$tool" >/dev/null || { echo "bench_frame: $tool is not installed"; exit 0; }
done
[ -x "$client" ] && [ -d "$assets/shaders" ] || { echo "bench_frame: no client or assets in $build"; exit 0; }
[ -f "$views_file" ] || { echo "bench_frame: no view table $views_file"; exit 0; }
from=$(awk '$1 == "from" { print $2; exit }' "$views_file")
start_xvfb "$work/xvfb.log" || fail "could not start Xvfb"
# The server's clock is pinned as for the golden images, so every view's
# sky is the same on every run.
QNR_SKY_TIME=$from start_caught_up_server "$server" "$work/server.key" 120 --heartbeat-interval 3600
# One pipeline cache for every run: all but the first start warm.
export XDG_CACHE_HOME="$work/cache"

# Mean of each figure over the windows from the skipped+1st to the
# skipped+measured-th "Frame window:" line of ERR after LINE (its number);
# of the windows' frame-time percentiles, the mean median and the largest
# 95th percentile. Prints "fps scale median p95 geometry shading trans blur1
# blur2 post ui gpu allocations"; the scale ends in "a" under "auto", in "f"
# where "auto" is at its floor and still misses its frame time.
window_means() {
    local err=$1 after=$2 skip=$3
    tail -n +"$after" "$err" | grep -o 'Frame window: .*' |
        awk -v skip="$skip" -v n="$measured" '
        {
            seen++
            if (seen <= skip || seen > skip + n) next
            fps += $3
            for (i = 1; i <= NF; i++) {
                if ($i == "scale") {
                    scale = $(i + 1); sub(/,$/, "", scale)
                    suffix = ($(i + 2) ~ /^auto/) ? "a" : ""
                }
                if ($i == "floor,") suffix = "f"
                if ($i == "median") median += $(i + 1)
                if ($i == "p95" && $(i + 1) + 0 > p95) p95 = $(i + 1) + 0
                if ($i == "gpu") gpu += $(i + 1)
                if ($i == "(geometry") g += $(i + 1)
                if ($i == "shading") s += $(i + 1)
                if ($i == "trans") t += $(i + 1)
                if ($i == "blur1") b1 += $(i + 1)
                if ($i == "blur2") b2 += $(i + 1)
                if ($i == "post") p += $(i + 1)
                if ($i == "ui") u += $(i + 1)
                if ($i == "heap") { allocs += $(i - 1); counted++ }
            }
            k++
        }
        END {
            if (k < n) exit 1
            printf "%.1f %s%s %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %s\n", fps / k,
                scale, suffix, median / k, p95, g / k, s / k, t / k, b1 / k, b2 / k, p / k,
                u / k, gpu / k, counted ? sprintf("%.2f", allocs / counted / 60) : "?"
        }'
}

first_frames=()
rss_max=0
allocations=?
printf '%-13s %-5s %6s %6s %6s %6s  %8s %8s %8s %8s %8s %8s %8s %8s\n' view scale fps "at" \
    p50 p95 geometry shading trans blur1 blur2 post ui gpu
run_view() {
    local name=$1 at=$2 x=$3 z=$4 pitch=$5 yaw=$6 scale=$7
    local dir="$work/$name-$scale" value=$scale
    mkdir -p "$dir"
    [ "$scale" = auto ] && value='"auto"'
    cat >"$dir/qnr.toml" <<TOML
code_log_level = "debug"
code_log_fileline = false
[window]
width = $width
height = $height
[graphics.renderer]
asset_path = "$assets"
fps_cap = 0
render_scale = $value
[network]
server_socket_addr = "127.0.0.1:$server_port"
server_public_key = $server_public_key
TOML
    (cd "$dir" && QNR_SKY_TIME=$at QNR_TEST_POSE="$x,$z,$pitch,$yaw" \
        exec "$client" qnr.toml >"$dir/client.out" 2>"$dir/client.err") &
    client_pid=$!
    # Windows after the checkpoint: the first may hold the frames before it,
    # and under "auto" the scale moves at most twice a second from 1.0, so
    # two more are skipped there.
    local skip=1 synced= figures=
    [ "$scale" = auto ] && skip=3
    for _ in $(seq 3000); do
        kill -0 "$client_pid" 2>/dev/null || break
        [ -z "$synced" ] && synced=$(grep -n 'Synchronized orbit sim' "$dir/client.err" | head -n 1 | cut -d: -f1)
        if [ -n "$synced" ] && figures=$(window_means "$dir/client.err" "$synced" "$skip"); then
            break
        fi
        figures=
        sleep 0.2
    done
    local rss first
    rss=$(peak_rss "$client_pid")
    [ -n "$rss" ] && [ "$rss" -gt "$rss_max" ] && rss_max=$rss
    first=$(grep -o 'First frame presented [0-9-]* ms' "$dir/client.err" | grep -o '[0-9-]*' | head -n 1)
    [ -n "$first" ] && first_frames+=("$first")
    window=$(xdotool search --name '^Quennar Client$' | head -n 1)
    [ -n "$window" ] && logo_escape "$window"
    wait_for_exit "$client_pid" 20 >/dev/null 2>&1
    client_pid=
    if [ -z "$figures" ]; then
        echo "$name at scale $scale: no figures"
        tail -n 5 "$dir/client.err"
        return
    fi
    read -r fps settled median p95 g s t b1 b2 p u gpu allocs <<<"$figures"
    [ "$name" = "${first_view:-}" ] && [ "$scale" = 1.0 ] && allocations=$allocs
    printf '%-13s %-5s %6s %6s %6s %6s  %8s %8s %8s %8s %8s %8s %8s %8s\n' "$name" "$scale" \
        "$fps" "$settled" "$median" "$p95" "$g" "$s" "$t" "$b1" "$b2" "$p" "$u" "$gpu"
}

first_view=
while read -r name at x z pitch yaw _; do
    case $name in "" | "#"* | from) continue ;; esac
    if [ -n "$wanted_views" ] && ! grep -qw -- "$name" <<<"$wanted_views"; then continue; fi
    # The golden table's own variants at other scales are the same views.
    case $name in *-half) continue ;; esac
    [ -z "$first_view" ] && first_view=$name
    for scale in $scales; do
        run_view "$name" "$at" "$x" "$z" "$pitch" "$yaw" "$scale"
    done
done <"$views_file"

start=$(date +%s.%N)
vkcube --c "$cube_frames" --width "$width" --height "$height" >"$work/vkcube.log" 2>&1 &
cube_pid=$!
cube_rss=0
while kill -0 "$cube_pid" 2>/dev/null; do
    seen=$(peak_rss "$cube_pid")
    [ -n "$seen" ] && [ "$seen" -gt "$cube_rss" ] && cube_rss=$seen
    sleep 0.05
done
wait "$cube_pid"
end=$(date +%s.%N)
cube_fps=$(awk -v n="$cube_frames" -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", n / (b - a) }')

echo "(fps and milliseconds per frame at $size; 'at' is the scale drawn at, 'a' under \"auto\","
echo " 'f' where \"auto\" is at its floor and still misses 30 fps; p50 is the windows' mean"
echo " median frame time, p95 the largest of their 95th percentiles)"
echo "vkcube at $size: $cube_fps fps ($cube_frames frames, start-up included)"
echo "graphics thread heap allocations per frame, $first_view at scale 1.0: $allocations"
# The first run filled the pipeline cache; the others started warm.
if [ ${#first_frames[@]} -gt 1 ]; then
    warm=$(printf '%s\n' "${first_frames[@]:1}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    echo "client start to first presented frame: cold cache ${first_frames[0]} ms, warm cache (median of $((${#first_frames[@]} - 1))) $warm ms"
else
    echo "client start to first presented frame: ${first_frames[0]:-?} ms (cold cache)"
fi
echo "peak resident memory: client ${rss_max} kB, vkcube ${cube_rss} kB"
