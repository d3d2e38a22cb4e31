#!/usr/bin/env bash
# The private Xvfb of the end-to-end scripts takes clients back to back: each
# script starts several programs on one display, one after another, and a
# server that resets when its last client leaves refuses a client that comes
# during the reset. Hundreds of short connections in a row make that all but
# certain to show (about one in ten was refused).
set -u
source "$(dirname "$0")/../../scripts/e2e/lib.sh"
require_tools Xvfb xdpyinfo
make_work_dir
start_xvfb "$work/xvfb.log" || fail "could not start Xvfb"
refused=0
for _ in $(seq 300); do
    xdpyinfo >/dev/null 2>>"$work/clients.err" || refused=$((refused + 1))
done
[ "$refused" -eq 0 ] || fail "$refused of 300 clients in a row could not open the display"
echo "ok: 300 clients in a row on one display"
