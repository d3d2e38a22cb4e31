#!/usr/bin/env bash
# Runs a test program on a private Xvfb display; skip_test (exit 77) when Xvfb
# is not installed or cannot start.
# Usage: with_xvfb.sh PROGRAM [ARGS...]
set -u
source "$(dirname "$0")/../../scripts/e2e/lib.sh"
require_tools Xvfb
make_work_dir
start_xvfb "$work/xvfb.log" || { cat "$work/xvfb.log"; skip_test "could not start Xvfb"; }
"$@"
