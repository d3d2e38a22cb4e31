#!/usr/bin/env bash
# Runs a test program on a private Xvfb display; exit 77 (skipped) when Xvfb
# is not installed or cannot start.
# Usage: with_xvfb.sh PROGRAM [ARGS...]
set -u
source "$(dirname "$0")/../../scripts/e2e/lib.sh"
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }
work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work/xvfb.log" || { echo "SKIP: could not start Xvfb"; cat "$work/xvfb.log"; exit 77; }
"$@"
