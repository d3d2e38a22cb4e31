#!/usr/bin/env bash
# A directory given as the configuration file ends the client at once with the
# exit report, which names it, on stderr and exit status 1.
set -uo pipefail
client=$1
source "$(dirname "$0")/../../scripts/e2e/lib.sh"
make_work_dir

"$client" "$work" >"$work/out" 2>"$work/err"
status=$?

expected=$'Error: Couldn\'t load config file\n\nCaused by:\n    0: Failed to load config file\n    1: '"$work"$'\n    2: Failed to open config file\n    3: Is a directory'
fail=0
if [ "$status" -ne 1 ]; then
  echo "exit status $status, expected 1"; fail=1
fi
if [ "$(cat "$work/err")" != "$expected" ] || [ "$(tail -c 1 "$work/err" | od -An -c | tr -d ' ')" != '\n' ]; then
  echo "stderr differs; got:"; cat "$work/err"; echo "expected:"; echo "$expected"; fail=1
fi
if [ -s "$work/out" ]; then
  echo "unexpected stdout:"; cat "$work/out"; fail=1
fi
exit $fail
