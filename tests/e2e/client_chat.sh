#!/usr/bin/env bash
# The chat a player can read, under the validation layer. Against qnr-server
# with a heartbeat every half second, ten heartbeats make one
# "thump... ×10" row; lines sent in text mode show as "> text"; opening text
# mode brings the welcome's key line back on the top row, and Page Up pages
# back to the welcome itself with a marker over the prompt. A configuration
# that names `ui_scael` gets the suggestion in the log and the chat, and a
# configuration path that leads nowhere starts with the defaults, told in
# the log as the line goes into the chat, with its path. The screenshots stay
# in SHOT_DIR (chat-counted.png, chat-scrollback.png).
# Usage: client_chat.sh QNR_CLIENT QNR_SERVER ASSET_DIR SHOT_DIR
# Exit 77 (skipped) without assets or tools.
set -u
client=$(realpath "$1")
server=$(realpath "$2")
assets=$(realpath -m "$3")
shots=$(realpath -m "$4")
source "$(dirname "$0")/../../scripts/e2e/lib.sh"

require_assets "$assets" fonts/Inconsolata-Regular.bin shaders/text.frag.spv
require_tools Xvfb xdotool import

make_work_dir
fail_logs=("*.err" "*.log")
mkdir -p "$shots"

start_caught_up_server "$server" "$work/server.key" 120 --heartbeat-interval 0.5
start_xvfb "$work/xvfb.log" || fail "could not start Xvfb"
enable_validation "$work" || skip_test "the validation layer is not installed"

err="$work/chat.err"
write_client_config "$work/qnr.toml" "$assets" trace
sed -i '1i ui_scael = 2' "$work/qnr.toml"
(cd "$work" && exec "$client" qnr.toml >"$work/chat.out" 2>"$err") &
client_pid=$!
wait_for_window "$client_pid" || fail "no client window"

# The mistyped setting: named once in the log, and once in the chat.
note='`ui_scael` is not a setting; did you mean `ui_scale`\?'
wait_for_line "$err" "WARN.*$note" 10 || fail "no log line for ui_scael"
wait_for_line "$err" "Chat: $note" 30 || fail "no chat line for ui_scael"
[ "$(grep -c "Chat: $note" "$err")" -eq 1 ] || fail "the ui_scael line came more than once"
echo "ok: ui_scael gets its suggestion"

# Ten heartbeats, one row. Another line between them (a hint of the slow
# frame) starts a new row, so it is the tenth of one row that is waited for.
wait_for_line "$err" 'Chat: thump\.\.\. ×10$' 90 || fail "no thump... ×10 row"
wait_for_frames "counted row" "$err" 3 60
import -window root "$shots/chat-counted.png" || fail "no screenshot of the counted row"
echo "ok: ten heartbeats on one row"

# Eight lines sent in text mode push the welcome out of view.
xdotool windowfocus --sync "$window"
for n in 1 2 3 4 5 6 7 8; do
    xdotool key slash
    xdotool type "line $n"
    xdotool key Return
    wait_for_line "$err" "Chat: > line $n$" 10 || fail "line $n sent with Return is not in the chat"
done
echo "ok: sent lines show as \"> text\""

# Opened again, the chat shows the welcome's key line on its top row.
views=$(grep -c 'Chat view' "$err")
xdotool key slash
wait_for_line "$err" 'Chat view, 0 lines back:  \[ESC\] menu: settings, keys, quit\.  \[CTRL\]\+\[Q\] quits\. \|' 10 ||
    fail "opening text mode did not bring the welcome's key line back"
# Page Up pages back until the welcome's first line is in view.
for _ in 1 2 3 4 5 6; do
    grep -q 'Chat view, [1-9][0-9]* lines back: .*Welcome to the Quennar' "$err" && break
    xdotool key Page_Up
    views=$((views + 1))
    for _ in $(seq 100); do
        [ "$(grep -c 'Chat view' "$err")" -gt "$views" ] && break
        sleep 0.1
    done
done
grep -q 'Chat view, [1-9][0-9]* lines back: .*Welcome to the Quennar.*| -- [0-9]* newer lines below: Page Down -- | > _$' "$err" ||
    fail "Page Up did not bring the welcome back with the marker"
wait_for_frames "scrollback" "$err" 3 60
import -window root "$shots/chat-scrollback.png" || fail "no screenshot of the scrollback"
echo "ok: scrollback brings the welcome back"
xdotool key Escape

logo_escape "$window"
expect_client_exit chat 30 0
expect_clean_graphics chat "$err"

# A configuration path that leads nowhere: the defaults, and the path told.
# The default asset path is "assets" here.
mkdir -p "$work/here"
ln -s "$assets" "$work/here/assets"
err="$work/missing.err"
(cd "$work/here" && exec "$client" "$work/qnr.tmol" >"$work/missing.out" 2>"$err") &
client_pid=$!
wait_for_window "$client_pid" || fail "missing config: no client window"
wait_for_line "$err" "WARN.*No config file found, using the defaults: $work/qnr.tmol$" 30 ||
    fail "missing config: no log line with the path"
logo_escape "$window"
wait_for_exit "$client_pid" 30
client_pid=
echo "ok: a mistyped configuration path is told"
exit 0
