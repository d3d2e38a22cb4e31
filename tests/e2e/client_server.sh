#!/usr/bin/env bash
# The client under a private Xvfb against qnr-server on a free loopback port:
# the session is established, the server's checkpoint is applied, and
# Logo+Escape makes the server receive Shutdown and the client end with
# status 0. The client draws all the while, under the validation layer with
# synchronisation checks, whose findings must stay empty. Also prints the time from client start to "Synchronized orbit sim".
# Usage: client_server.sh QNR_CLIENT QNR_SERVER ASSET_DIR STATE_DIR
# STATE_DIR keeps the server's key and simulation between runs, so only the
# first run waits for the catch-up from 2019. Exit 77 (skipped) without assets.
set -u
client=$(realpath "$1")
server=$(realpath "$2")
assets=$(realpath -m "$3")
state_dir=$(realpath -m "$4")
source "$(dirname "$0")/../../scripts/e2e/lib.sh"

require_assets "$assets" buffers/sample_terrain.raw.zst
require_tools Xvfb xdotool

make_work_dir

mkdir -p "$state_dir"
# A warm server answers with a current checkpoint at once; a cold one first
# integrates from 2019 (about a minute).
start_caught_up_server "$server" "$state_dir/server.key" 240
start_xvfb "$work/xvfb.log" || fail "could not start Xvfb"
enable_validation "$work" || skip_test "the Vulkan validation layer is not installed"
write_client_config "$work/qnr.toml" "$assets" info

started=$(date +%s.%N)
(cd "$work" && exec "$client" qnr.toml >"$work/client.out" 2>"$work/client.err") &
client_pid=$!
wait_for_line "$work/client.err" "Synchronized orbit sim" 30 || fail "no checkpoint was applied"
synced=$(date +%s.%N)
echo "client start to 'Synchronized orbit sim': $(awk -v a="$started" -v b="$synced" 'BEGIN { printf "%d", (b - a) * 1000 }') ms"
grep -q "Session with 127.0.0.1:[0-9]* established" "$work/server.log" || fail "no session on the server"
wait_for_window "$client_pid" || fail "no client window"
wait_for_line "$work/client.out" '^Press and release <LOGO>-Esc to quit' 10 || fail "no quit hint"

logo_escape "$window"
expect_client_exit Logo+Escape 20 0
wait_for_line "$work/server.log" "ended: the client shut down" 5 || fail "the server did not receive Shutdown"
grep -q "^error: Network system failed" "$work/client.err" && fail "the network system failed"
validation_clean || fail "the validation layer reported findings"
echo "ok: session, checkpoint, Logo+Escape, Shutdown at the server, exit status 0"
exit 0
