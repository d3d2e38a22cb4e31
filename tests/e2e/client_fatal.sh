#!/usr/bin/env bash
# Fatal errors on the client's main thread once its threads run, against
# qnr-server under a private Xvfb. Each must end the client by itself, not by
# a signal, with the main thread's fatal status (101), after the network
# thread told the server Shutdown:
#  1. standard error is a pipe whose reader goes away mid-run; the next log
#     line (F11 logs the bloom cliff) fails with "Error writing to stderr";
#  2. a test build of the client raises a fatal error on the main thread once
#     the sky is synchronised.
# Usage: client_fatal.sh QNR_CLIENT QNR_CLIENT_FAULT QNR_SERVER ASSET_DIR STATE_DIR
# Exit 77 (skipped) without assets.
set -u
client=$(realpath "$1")
client_fault=$(realpath "$2")
server=$(realpath "$3")
assets=$(realpath -m "$4")
state_dir=$(realpath -m "$5")
source "$(dirname "$0")/../../scripts/e2e/lib.sh"

require_assets "$assets" buffers/sample_terrain.raw.zst
require_tools Xvfb xdotool

make_work_dir reader_pid

mkdir -p "$state_dir"
start_caught_up_server "$server" "$state_dir/server.key" 240
start_xvfb "$work/xvfb.log" || fail "could not start Xvfb"
write_client_config "$work/qnr.toml" "$assets" info

shutdowns() { grep -c "ended: the client shut down" "$work/server.log"; }

# 1. Standard error through a pipe whose reader is killed mid-run.
mkfifo "$work/stderr.fifo"
cat "$work/stderr.fifo" >"$work/closed.err" &
reader_pid=$!
(cd "$work" && exec "$client" qnr.toml >"$work/closed.out" 2>"$work/stderr.fifo") &
client_pid=$!
wait_for_line "$work/closed.err" "Synchronized orbit sim" 30 || fail "no checkpoint was applied"
wait_for_window "$client_pid" || fail "no client window"
kill "$reader_pid"
wait "$reader_pid" 2>/dev/null
reader_pid=
xdotool windowfocus --sync "$window"
xdotool key F11
expect_client_exit "after its standard error closed" 20 101
wait_for_line "$work/server.log" "ended: the client shut down" 5 ||
    fail "the server did not receive Shutdown from the client whose standard error closed"
echo "ok: closed standard error ends the client with status 101 and Shutdown at the server"

# 2. A fatal error injected on the main thread.
before=$(shutdowns)
(cd "$work" && exec "$client_fault" qnr.toml >"$work/fault.out" 2>"$work/fault.err") &
client_pid=$!
expect_client_exit "after a fatal error on the main thread" 60 101
grep -q "Synchronized orbit sim" "$work/fault.err" || fail "the fault came before the session"
grep -q "^thread 'main' panicked at .*: injected fault on the main thread$" "$work/fault.err" ||
    fail "no report of the fatal error"
for _ in $(seq 50); do
    [ "$(shutdowns)" -gt "$before" ] && break
    sleep 0.1
done
[ "$(shutdowns)" -gt "$before" ] || fail "the server did not receive Shutdown after the fatal error"
echo "ok: a fatal error on the main thread ends the client with status 101 and Shutdown at the server"
exit 0
