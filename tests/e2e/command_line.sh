#!/usr/bin/env bash
# --help and --version of both programs end at once with status 0 and their
# text on standard output; any other argument starting with "--" is refused
# with status 2 and a message naming it on standard error, before anything
# starts (no configuration read, no window, no key file made).
# Usage: command_line.sh QNR_CLIENT QNR_SERVER
set -u
client=$(realpath "$1")
server=$(realpath "$2")
source "$(dirname "$0")/../../scripts/e2e/lib.sh"
make_work_dir
fail_logs=(out err)

revision_line="^source revision [0-9a-f]\{40\}\$"

# Each case: program | arguments | status | stream | a line (grep pattern) it must hold.
cases=(
    "client|--help|0|out|^usage: qnr-client \[CONFIG_FILE\]\$"
    "client|--help|0|out|QNR_CONFIG_FILE"
    "client|--version|0|out|^qnr-client 0\.10\.0-[0-9a-f]\{8\}\$"
    "client|--version|0|out|$revision_line"
    "client|--version qnr.toml|0|out|^qnr-client 0\.10\.0-"
    "client|--fullscreen|2|err|^Error: Unknown argument \"--fullscreen\"\$"
    "client|qnr.toml --help-me|2|err|^Error: Unknown argument \"--help-me\"\$"
    "client|--|2|err|^Error: Unknown argument \"--\"\$"
    "server|--help|0|out|^usage: qnr-server \[--listen ADDR:PORT\]"
    "server|--help|0|out|--heartbeat-interval SECONDS  .*(default 30)\$"
    "server|--version|0|out|^qnr-server 0\.10\.0-[0-9a-f]\{8\}\$"
    "server|--version|0|out|$revision_line"
    "server|--port 1|2|err|^Error: Unknown argument \"--port\"\$"
    "server|--heartbeat-interval 0|2|err|^Error: --heartbeat-interval needs a number of seconds"
)
n=0
for c in "${cases[@]}"; do
    IFS='|' read -r program args want stream pattern <<<"$c"
    n=$((n + 1))
    [ "$program" = client ] && exe=$client || exe=$server
    # From an empty directory, with no display: nothing may start.
    mkdir "$work/case$n"
    # shellcheck disable=SC2086 # the arguments are split on purpose
    (cd "$work/case$n" && env -u DISPLAY -u WAYLAND_DISPLAY -u QNR_CONFIG_FILE \
        timeout 20 "$exe" $args >"$work/out" 2>"$work/err")
    status=$?
    [ "$status" -eq "$want" ] || fail "$program $args: exit status $status, expected $want"
    grep -q -- "$pattern" "$work/$stream" || fail "$program $args: no line matching '$pattern' on std$stream"
    # The answer goes to one stream only; an error may add a hint or the usage.
    [ "$stream" = out ] && [ -s "$work/err" ] && fail "$program $args: wrote to stderr"
    [ "$stream" = err ] && [ -s "$work/out" ] && fail "$program $args: wrote to stdout"
    [ -z "$(ls -A "$work/case$n")" ] || fail "$program $args: left files behind: $(ls -A "$work/case$n")"
    echo "ok: $program $args -> $want"
done
exit 0
