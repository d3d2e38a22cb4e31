#!/usr/bin/env bash
# The frame benchmark: frames per second of the client's whole frame at
# 1280x720 on the machine's Vulkan driver (lavapipe where there is no GPU)
# under a private Xvfb, and in the same run vkcube at the same size, with
# the ratio of the two; plus the client's CPU time per frame and its GPU
# time per render pass, averaged over its second window of 600 frames (the
# first includes start-up). Figures only: nothing here passes or fails.
# Usage: bench_frame [FRAMES_FOR_VKCUBE]
set -u
build=$(cd "$(dirname "$0")/../.." && pwd)
source "@CMAKE_SOURCE_DIR@/scripts/e2e/lib.sh"
client="$build/client/qnr-client"
server="$build/server/qnr-server"
assets="$build/assets"
cube_frames=${1:-600}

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
width = 1280
height = 720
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
for _ in $(seq 1800); do
    lines=$(grep -c 'Last 600 frames: ' "$work/client.err" 2>/dev/null)
    [ "$lines" -ge 2 ] && break
    kill -0 "$client_pid" 2>/dev/null || break
    sleep 0.2
done
figures=$(grep -o 'Last 600 frames: .*' "$work/client.err" | sed -n 2p)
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
vkcube --c "$cube_frames" --width 1280 --height 720 >"$work/vkcube.log" 2>&1
end=$(date +%s.%N)
cube_fps=$(awk -v n="$cube_frames" -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", n / (b - a) }')

echo "client at 1280x720: $figures"
echo "vkcube at 1280x720: $cube_fps fps ($cube_frames frames, start-up included)"
awk -v c="$client_fps" -v v="$cube_fps" 'BEGIN { printf "client / vkcube frame rate: %.3f\n", c / v }'
