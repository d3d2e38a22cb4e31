#!/usr/bin/env bash
# The frame benchmark: frames per second of the client's whole frame at
# 1280x720 on the machine's Vulkan driver (lavapipe where there is no GPU)
# under a private Xvfb, and in the same run vkcube at the same size, with
# the ratio of the two; the client's CPU time per frame and its GPU time per
# render pass, averaged over its second window of 600 frames (the first
# includes start-up); heap allocations in that window (the counting build of
# the client); the time from process start to the first presented frame; and
# the peak resident memory of the client and of vkcube. Figures only:
# nothing here passes or fails.
# Usage: bench_frame [FRAMES_FOR_VKCUBE]
# Environment: QNR_BENCH_SIZE (default 1280x720) for quicker runs.
set -u
build=$(cd "$(dirname "$0")/../.." && pwd)
source "@CMAKE_SOURCE_DIR@/scripts/e2e/lib.sh"
client="$build/client/qnr-client-counting"
server="$build/server/qnr-server"
assets="$build/assets"
cube_frames=${1:-600}
size=${QNR_BENCH_SIZE:-1280x720}
width=${size%x*}
height=${size#*x}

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
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

for tool in Xvfb xdotool vkcube; do
    command -v "$tool" >/dev/null || { echo "bench_frame: $tool is not installed"; exit 0; }
done
[ -x "$client" ] && [ -d "$assets/shaders" ] || { echo "bench_frame: no client or assets in $build"; exit 0; }
start_xvfb "$work/xvfb.log" || { echo "bench_frame: could not start Xvfb"; exit 1; }
start_server "$server" "$work/server.key" "$work/server.out" "$work/server.log" ||
    { echo "bench_frame: qnr-server did not start"; exit 1; }
cat >"$work/qnr.toml" <<TOML
code_log_level = "debug"
code_log_fileline = false
[window]
width = $width
height = $height
[graphics.renderer]
asset_path = "$assets"
fps_cap = 0
[network]
server_socket_addr = "127.0.0.1:$server_port"
server_public_key = $server_public_key
TOML

(cd "$work" && exec "$client" qnr.toml >"$work/client.out" 2>"$work/client.err") &
client_pid=$!
lines=0
# Two windows of 600 frames: on a software driver with the whole scene this
# takes many minutes, so the wait is generous (an hour).
# The allocation count follows the second window's line.
for _ in $(seq 18000); do
    lines=$(grep -c 'Last 600 frames: ' "$work/client.err" 2>/dev/null)
    [ "$lines" -ge 2 ] && grep -q 'heap allocations in the last 600 frames' "$work/client.err" && break
    kill -0 "$client_pid" 2>/dev/null || break
    sleep 0.2
done
figures=$(grep -o 'Last 600 frames: .*' "$work/client.err" | sed -n 2p)
allocations=$(grep -o 'heap allocations in the last 600 frames: [0-9]*' "$work/client.err" | head -n 1 | grep -o '[0-9]*$')
first_frame=$(grep -o 'First frame presented [0-9-]* ms' "$work/client.err" | grep -o '[0-9-]* ms')
client_rss=$(peak_rss "$client_pid")
window=$(xdotool search --name '^Quennar Client$' | head -n 1)
[ -n "$window" ] && logo_escape "$window"
wait_for_exit "$client_pid" 20 >/dev/null 2>&1
client_pid=
if [ -z "$figures" ]; then
    echo "bench_frame: the client did not report two windows of 600 frames"
    tail -n 20 "$work/client.err"
    exit 1
fi
client_fps=$(sed -n 's/^Last 600 frames: \([0-9.]*\) fps.*/\1/p' <<<"$figures")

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

echo "client at $size: $figures"
echo "vkcube at $size: $cube_fps fps ($cube_frames frames, start-up included)"
awk -v c="$client_fps" -v v="$cube_fps" 'BEGIN { printf "client / vkcube frame rate: %.3f\n", c / v }'
echo "graphics thread heap allocations per frame in the steady state: $(awk -v a="${allocations:-0}" 'BEGIN { printf "%.2f", a / 600 }') (${allocations:-?} in 600 frames)"
echo "client start to first presented frame: ${first_frame:-?}"
echo "peak resident memory: client ${client_rss:-?} kB, vkcube ${cube_rss} kB"
