# Shared pieces of scripts/run and the end-to-end tests; source it.
# Needs: Xvfb, xdotool. Functions set globals named in their comments.

# Ends a test that cannot run here (no assets, no tool, no validation layer)
# with the skip status 77 and the reason. Under CI (CI set and not empty) it
# fails instead: a CI run that drew nothing must never pass.
skip_test() {
    if [ -n "${CI:-}" ]; then
        echo "FAIL: $* (CI is set, so this is not skipped)"
        exit 1
    fi
    echo "SKIP: $*"
    exit 77
}

# Starts a private Xvfb on a display it finds free itself (-displayfd: no
# race with a server of an earlier run that is still going away); sets
# DISPLAY (exported) and xvfb_pid. Returns 1 when it could not be started.
start_xvfb() {
    local log=$1 number_file="$1.display" n=
    rm -f "$number_file"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$number_file" >"$log" 2>&1 &
    xvfb_pid=$!
    # The number is written once the server listens.
    for _ in $(seq 100); do
        n=$(grep -x '[0-9][0-9]*' "$number_file" 2>/dev/null)
        [ -n "$n" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -n "$n" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
        export DISPLAY=":$n"
        return 0
    fi
    kill "$xvfb_pid" 2>/dev/null
    xvfb_pid=
    return 1
}

# Starts qnr-server on a free loopback port with its key (and saved
# simulation) at KEY; its standard output goes to OUT, its log to LOG, and
# further arguments go to the server. Sets server_pid, server_port and
# server_public_key (the "[...]" list).
start_server() {
    local server=$1 key=$2 out=$3 log=$4
    shift 4
    "$server" --listen 127.0.0.1:0 --key "$key" "$@" >"$out" 2>"$log" &
    server_pid=$!
    server_port=
    server_public_key=
    for _ in $(seq 100); do
        server_port=$(sed -n 's/^qnr-server INFO: Listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$log" | head -n 1)
        server_public_key=$(sed -n 's/^server_public_key = \(\[.*\]\)$/\1/p' "$out" | head -n 1)
        [ -n "$server_port" ] && [ -n "$server_public_key" ] && return 0
        kill -0 "$server_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Waits up to SECONDS for a line matching PATTERN (grep -E) in FILE.
wait_for_line() {
    local file=$1 pattern=$2 seconds=$3
    for _ in $(seq $((seconds * 10))); do
        grep -Eq "$pattern" "$file" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# Writes the client's configuration for the server started above.
write_client_config() {
    local file=$1 assets=$2 level=$3
    cat >"$file" <<TOML
code_log_level = "$level"
code_log_fileline = false
[graphics.renderer]
asset_path = "$assets"
[network]
server_socket_addr = "127.0.0.1:$server_port"
server_public_key = $server_public_key
TOML
}

# Waits for the client's window; sets window. Fails when PID ends first.
wait_for_window() {
    local pid=$1
    window=
    for _ in $(seq 200); do
        window=$(xdotool search --name '^Quennar Client$' 2>/dev/null | head -n 1)
        [ -n "$window" ] && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# A person's Logo+Escape on the window.
logo_escape() {
    xdotool windowfocus --sync "$1"
    xdotool keydown super
    xdotool key Escape
    xdotool keyup super
}

# Waits up to SECONDS for PID to end; returns its status, or 124 if it did not.
wait_for_exit() {
    local pid=$1 seconds=$2
    for _ in $(seq $((seconds * 10))); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && return 124
    wait "$pid"
}

# Puts every Vulkan program started afterwards under the validation layer
# with synchronisation checks; errors and warnings go to DIR/validation.log
# (sets validation_log). Returns 1 when the layer is not installed, since a
# run without it would pass unchecked.
enable_validation() {
    local dir=$1 manifest
    for manifest in /usr/share/vulkan/explicit_layer.d/VkLayer_khronos_validation.json \
        /etc/vulkan/explicit_layer.d/VkLayer_khronos_validation.json; do
        [ -f "$manifest" ] && break
        manifest=
    done
    [ -n "$manifest" ] || return 1
    validation_log="$dir/validation.log"
    cat >"$dir/vk_layer_settings.txt" <<SETTINGS
khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG
khronos_validation.log_filename = $validation_log
khronos_validation.report_flags = error,warn
khronos_validation.enables = VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT
SETTINGS
    export VK_LAYER_SETTINGS_PATH="$dir"
    export VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation
}

# Prints the validation layer's findings and returns 1 when there are any.
validation_clean() {
    [ -s "$validation_log" ] || return 0
    cat "$validation_log"
    return 1
}

# How much greener than red and blue the greenest pixel of a rectangle
# (WxH+X+Y) of FILE is, 0 to 255: the statistics panel draws its frame-rate
# lines in green, so this tells whether its first figures are on screen.
greenness() {
    convert "$1" -crop "$2" +repage -fx 'min(g-r,g-b)' -format '%[fx:int(255*maxima)]' info:
}
