#!/usr/bin/env bash
# Runs a test program on a private Xvfb display; skip_test (exit 77) when Xvfb
# is not installed or cannot start.
# Usage: with_xvfb.sh PROGRAM [ARGS...]
set -u
source "$(dirname "$0")/../../scripts/e2e/lib.sh"
command -v Xvfb >/dev/null || skip_test "Xvfb is not installed"
work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work/xvfb.log" || { cat "$work/xvfb.log"; skip_test "could not start Xvfb"; }
"$@"
