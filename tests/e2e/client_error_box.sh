#!/usr/bin/env bash
# Errors a player can see. With standard error not a terminal, a start-up
# failure is also shown in a message box holding the error and its causes;
# Return closes it and the client ends with the status it always had. Cases:
# a configuration that cannot be read (status 1) and a graphics set-up that
# fails for a missing asset or an unknown Vulkan layer (status 1, under the
# validation layer). At a
# terminal no box appears. Standard error is the same with or without the box,
# and each run's log goes to $XDG_STATE_HOME/quennar/client.log, the previous
# run's kept as client.log.1.
# Usage: client_error_box.sh QNR_CLIENT ASSET_DIR SCREENSHOT_DIR
# Exit 77 (skipped) without the generated assets or the tools.
set -u
client=$(realpath "$1")
assets=$(realpath -m "$2")
shots=$(realpath -m "$3")
source "$(dirname "$0")/../../scripts/e2e/lib.sh"
unset QNR_NO_ERROR_BOX

require_assets "$assets" shaders/galaxy.frag.spv
require_tools Xvfb xdotool xwininfo import script

make_work_dir
fail_logs=("*.out" "*.err" "*.log")
mkdir -p "$shots"
export XDG_STATE_HOME="$work/state"
log="$work/state/quennar/client.log"

start_xvfb "$work/xvfb.log" || fail "could not start Xvfb"
enable_validation "$work" || skip_test "the validation layer is not installed"

# Waits for the box; sets box. Fails when PID ends first.
wait_for_box() {
    local pid=$1
    box=
    for _ in $(seq 300); do
        # SDL names the box in UTF-8 only, which xdotool's search passes over.
        box=$(xwininfo -root -tree 2>/dev/null |
            sed -n 's/^ *\(0x[0-9a-f]*\) "The Quennar could not start".*/\1/p' | head -n 1)
        [ -n "$box" ] && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Runs the client on CONFIG with its output as NAME.out and NAME.err, waits
# for the box, saves it as SHOT, closes it with Return and expects STATUS.
box_case() {
    local name=$1 config=$2 shot=$3 want=$4
    (cd "$work" && exec "$client" "$config" >"$work/$name.out" 2>"$work/$name.err") &
    client_pid=$!
    wait_for_box "$client_pid" || fail "$name: no message box appeared"
    # The box waits for the player.
    sleep 1
    kill -0 "$client_pid" 2>/dev/null || fail "$name: the client ended with its box open"
    import -window "$box" "$shots/$shot" || fail "$name: no screenshot of the box"
    xdotool windowfocus --sync "$box"
    xdotool key Return
    expect_client_exit "$name" 20 "$want"
    echo "ok: $name: the box appeared, Return closed it, exit status $want"
}

printf 'code_log_level = "loud"\n' >"$work/bad.toml"
box_case bad-config bad.toml error-box-config.png 1
expected='Error: Couldn'"'"'t load config file

Caused by:
    0: Failed to load config file
    1: '"$work"'/bad.toml
    2: Failed to interpret configfile as TOML
    3: unknown variant `loud` for `code_log_level`, expected one of `error`, `warn`, `info`, `debug`, `trace` (line 1, column 18)'
[ "$(cat "$work/bad-config.err")" = "$expected" ] || fail "bad-config: standard error differs; expected:
$expected"
cmp -s "$log" "$work/bad-config.err" || fail "bad-config: the log file is not what standard error got"

# The same run without the box: the same standard error, and the log of the
# run before kept.
(cd "$work" && QNR_NO_ERROR_BOX=1 timeout 20 "$client" bad.toml >"$work/nobox.out" 2>"$work/nobox.err")
[ $? -eq 1 ] || fail "without the box: exit status is not 1"
cmp -s "$work/nobox.err" "$work/bad-config.err" || fail "standard error differs with the box"
cmp -s "$log.1" "$work/bad-config.err" || fail "client.log.1 is not the previous run's log"
cmp -s "$log" "$work/nobox.err" || fail "client.log is not this run's log"
echo "ok: standard error unchanged; client.log and client.log.1"

# At a terminal: no box, the report is on the terminal.
(cd "$work" && timeout 20 script -qec "'$client' bad.toml" /dev/null >"$work/terminal.out" 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "at a terminal: exit status $status, expected 1 (124: it waited for a box)"
grep -qF "Couldn't load config file" "$work/terminal.out" || fail "at a terminal: no report"
echo "ok: no box at a terminal"

# A graphics set-up that fails: the game's window closes, the box shows why,
# and the status says it failed.
cp -rs "$assets" "$work/assets"
rm -f "$work/assets/shaders/galaxy.frag.spv"
write_offline_config "$work/missing.toml" "$work/assets" ""
box_case missing-asset missing.toml error-box-graphics.png 1
grep -qF "error: Graphics system failed: Failed to create stars: " "$work/missing-asset.err" ||
    fail "missing-asset: no graphics failure on standard error"
validation_clean || fail "missing-asset: the validation layer reported findings"

# A Vulkan layer that is not installed: the same, and the report names it.
write_offline_config "$work/layer.toml" "$assets" "" "" 'vulkan_layers = ["VK_LAYER_QNR_does_not_exist"]'
box_case unknown-layer layer.toml error-box-layer.png 1
grep -qF "Vulkan layer \`VK_LAYER_QNR_does_not_exist\` is not installed" "$work/unknown-layer.err" ||
    fail "unknown-layer: the report does not name the layer"
exit 0
