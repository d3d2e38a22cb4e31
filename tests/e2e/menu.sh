#!/usr/bin/env bash
# The Escape menu as a player works it, one part per run, each under a
# private Xvfb and the validation layer (synchronisation checks on) against
# qnr-server, whose findings must stay empty:
#
#   open-close  640 x 360: Escape shows the menu over a dimmed scene whose
#               frames go on (the frame log's windows keep coming), Escape
#               closes it; Ctrl+Q then ends the client with status 0.
#   settings    1280 x 720, a file with a hand-written comment and a table
#               the client does not know: the UI scale changed by keyboard
#               and the field of view by a click on the right half of its
#               value are both applied and found in the file, every other
#               byte of it unchanged.
#   keys        walk_forward rebound to Q, which strafe_left had: the
#               conflict is named, Enter moves the key, the file keeps both.
#   read-only   a file without write permission: the change is applied, the
#               menu and the log say it was not saved, the file is untouched;
#               Quit in the menu ends the client with status 0.
#   scale-2     ui_scale = 2 at 1280 x 720: the menu as at 640 x 360, twice
#               the size.
#
# Pictures stay in SHOT_DIR: menu-640x360.png, menu-main.png,
# menu-settings.png, menu-settings-end.png, menu-keys-waiting.png, menu-read-only.png,
# menu-scale-2.png.
# Usage: menu.sh PART QNR_CLIENT QNR_SERVER ASSET_DIR SHOT_DIR
# Exit 77 (skipped) without assets or tools.
set -u
part=$1
client=$(realpath "$2")
server=$(realpath "$3")
assets=$(realpath -m "$4")
shots=$(realpath -m "$5")
source "$(dirname "$0")/../../scripts/e2e/lib.sh"
golden_view night-galaxy night galaxy_pose

require_assets "$assets" buffers/sample_terrain.raw.zst fonts/Inconsolata-Regular.bin
require_tools Xvfb xdotool import convert

make_work_dir
fail_logs=("*.err" "*.log")
mkdir -p "$shots"

start_player_world

# Starts the client as NAME with $work/NAME.toml under the golden images'
# night sky and pose.
start_client() {
    start_run "$1" "$night" "$galaxy_pose"
}

# Presses KEY (xdotool's name) and waits for the log line PATTERN.
menu_key() {
    local name=$1 key=$2 pattern=$3
    xdotool key "$key"
    wait_for_line "$work/$name.err" "$pattern" 15 || fail "$name: after $key, no \"$pattern\""
}

# The number of lines matching PATTERN so far, to wait for the next one.
count_lines() {
    grep -Ec "$2" "$work/$1.err"
}
wait_for_more() {
    local name=$1 pattern=$2 before=$3
    for _ in $(seq 150); do
        [ "$(count_lines "$name" "$pattern")" -gt "$before" ] && return 0
        sleep 0.1
    done
    fail "$name: no new \"$pattern\""
}

# The menu's panel at scale 1 is 560 x 327 in the middle of the window
# (its top 163 pixels above the middle); its rows start 50 pixels below
# that top, 20 pixels each, and a row's value is the right half of the row,
# which ends 258 pixels right of the middle.
row_y() { echo $((HEIGHT / 2 - 113 + 20 * $1 + 10)); }
value_right_x() { echo $((WIDTH / 2 + 200)); }
# The lines diff adds or removes, without trailing blanks.
changes() { diff "$1" "$2" | grep '^[<>]' | sed 's/ *$//'; }

finish_with_ctrl_q() {
    local name=$1
    xdotool windowfocus --sync "$window"
    xdotool key ctrl+q
    expect_client_exit "$name" 20 0
    expect_clean_graphics "$name" "$work/$name.err"
}

open_close() {
    write_run_config open-close <<TOML
[window]
width = 640
height = 360
TOML
    start_client open-close
    # Beside the panel (which spans 40 to 600), above the chat.
    local side="30x130+4+60" middle="300x100+170+130"
    shoot_window "$work/before.png" 4
    menu_key open-close Escape "Menu opened"
    # The scene goes on being drawn behind the menu: the frame log goes on.
    local frames
    frames=$(count_lines open-close "Frame window:")
    wait_for_more open-close "Frame window:" "$frames"
    wait_for_more open-close "Frame window:" "$((frames + 1))"
    shoot_window "$shots/menu-640x360.png" 3
    grep -q "Menu closed" "$work/open-close.err" && fail "the menu closed by itself"
    menu_key open-close Escape "Menu closed"
    shoot_window "$work/after.png" 4
    local before open after
    before=$(mean_level "$work/before.png" "$side")
    open=$(mean_level "$shots/menu-640x360.png" "$side")
    after=$(mean_level "$work/after.png" "$side")
    echo "beside the panel: level $before before, $open under the veil, $after after"
    [ "$open" -lt "$before" ] || [ "$before" -lt 3 ] || fail "no dimmed veil over the scene"
    [ "$(variation "$shots/menu-640x360.png" "540x300+50+30")" -gt 20 ] ||
        fail "no menu drawn ($shots/menu-640x360.png)"
    local middle_before middle_after
    middle_before=$(mean_level "$work/before.png" "$middle")
    middle_after=$(mean_level "$work/after.png" "$middle")
    echo "middle of the window: level $middle_before before, $middle_after after"
    [ $((middle_after - middle_before)) -le 3 ] && [ $((middle_before - middle_after)) -le 3 ] ||
        fail "Escape left the menu on the screen"
    finish_with_ctrl_q open-close
    grep -q "Menu closed" "$work/open-close.err" || fail "no closing"
    echo "ok: open-close ($shots/menu-640x360.png)"
}

settings() {
    write_run_config settings <<TOML
[window]
width = 1280
height = 720   # my laptop's half

# Kept by hand: the client does not know this table.
[mods.mine]
colour = "teal"  # really
TOML
    cp "$work/settings.toml" "$work/settings.before"
    start_client settings
    menu_key settings Escape "Menu opened"
    shoot_window "$shots/menu-main.png" 4
    menu_key settings Down "Menu opened"
    menu_key settings Return "Menu page: Settings"
    # Keyboard: the second row, the UI scale, one step up.
    local saves
    saves=$(count_lines settings "Saved ")
    xdotool key Down
    sleep 0.5
    xdotool key Right
    wait_for_more settings "Saved ui_scale = 1.25" "$saves"
    wait_for_line "$work/settings.err" "UI scale 1.25" 15 || fail "the UI scale was not applied"
    # Back to scale 1, so that the rows lie where row_y says, then the field
    # of view (fourth row) one step up by a click on the right half of its
    # value.
    local ones
    ones=$(count_lines settings "UI scale 1$")
    xdotool key Left
    wait_for_line "$work/settings.err" "Saved ui_scale = 1.0 " 15 || fail "no way back to 1.0"
    # The click lands where row_y says only once a frame laid out at 1 is up.
    wait_for_more settings "UI scale 1$" "$ones"
    wait_for_frames scale-one "$client_err" 2 60
    xdotool mousemove --window "$window" "$(value_right_x)" "$(row_y 3)"
    sleep 0.5
    xdotool click 1
    wait_for_line "$work/settings.err" "Saved field_of_view = 65.0" 15 ||
        fail "the click on the field of view changed nothing"
    wait_for_line "$work/settings.err" "Field of view 65" 15 || fail "the field of view was not applied"
    shoot_window "$shots/menu-settings.png" 4
    # Up from the fourth row wraps round to the last: the page scrolls.
    xdotool key Up sleep 0.2 key Up sleep 0.2 key Up sleep 0.2 key Up
    shoot_window "$shots/menu-settings-end.png" 4
    finish_with_ctrl_q settings
    # Every byte of the file as the player wrote it, plus the two values.
    changes "$work/settings.before" "$work/settings.toml" >"$work/settings.diff"
    printf '> ui_scale = 1.0\n> field_of_view = 65.0\n' >"$work/settings.expected"
    cat "$work/settings.diff"
    diff -u "$work/settings.expected" "$work/settings.diff" ||
        fail "the file changed beyond the two settings"
    echo "ok: settings ($shots/menu-settings.png)"
}

keys() {
    write_run_config keys <<TOML
[window]
width = 1280
height = 720
TOML
    cp "$work/keys.toml" "$work/keys.before"
    start_client keys
    menu_key keys Escape "Menu opened"
    xdotool key Down sleep 0.3 key Down
    menu_key keys Return "Menu page: Keys"
    menu_key keys Return "Menu: Press a key for walk_forward"
    shoot_window "$shots/menu-keys-waiting.png" 4
    menu_key keys F1 "Menu: Not that one: F1 lists the keys"
    menu_key keys q "Menu: Q is bound to strafe_left: Enter moves it to walk_forward"
    menu_key keys Return "Saved keys.walk_forward"
    grep -q 'Saved keys.strafe_left = \[\]' "$work/keys.err" || fail "strafe_left kept Q"
    shoot_window "$work/keys-moved.png" 3
    finish_with_ctrl_q keys
    changes "$work/keys.before" "$work/keys.toml" >"$work/keys.diff"
    printf '>\n> [keys]\n> strafe_left = []\n> walk_forward = ["Q", "Up"]\n' >"$work/keys.expected"
    cat "$work/keys.diff"
    diff -u "$work/keys.expected" "$work/keys.diff" || fail "the key table was not saved as it should"
    echo "ok: keys ($shots/menu-keys-waiting.png)"
}

read_only() {
    write_run_config read-only <<TOML
[window]
width = 640
height = 360
TOML
    chmod 0444 "$work/read-only.toml"
    cp -p "$work/read-only.toml" "$work/read-only.before"
    start_client read-only
    menu_key read-only Escape "Menu opened"
    menu_key read-only Down "Menu opened"
    menu_key read-only Return "Menu page: Settings"
    # The field of view, the fourth row, one step up.
    xdotool key Down sleep 0.3 key Down sleep 0.3 key Down sleep 0.3 key Right
    wait_for_line "$work/read-only.err" "Couldn't save the settings to .*read-only.toml: The file is read-only" 15 ||
        fail "no log line for the read-only file"
    wait_for_line "$work/read-only.err" "Menu: Not saved: The file is read-only" 15 ||
        fail "no line in the menu for the read-only file"
    wait_for_line "$work/read-only.err" "Field of view 65" 15 || fail "the change was not applied"
    shoot_window "$shots/menu-read-only.png" 4
    cmp "$work/read-only.before" "$work/read-only.toml" || fail "the read-only file changed"
    # Quit from the menu: back to the main page, up to Quit (it wraps).
    menu_key read-only Escape "Menu page: Menu"
    xdotool key Down sleep 0.3 key Down sleep 0.3 key Return
    expect_client_exit read-only 20 0
    expect_clean_graphics read-only "$work/read-only.err"
    echo "ok: read-only ($shots/menu-read-only.png)"
}

scale_2() {
    write_run_config scale-2 <<TOML
[window]
width = 1280
height = 720
TOML
    sed -i '1i ui_scale = 2' "$work/scale-2.toml"
    start_client scale-2
    grep -q "UI scale 2" "$work/scale-2.err" || fail "scale-2: no UI scale 2"
    menu_key scale-2 Escape "Menu opened"
    shoot_window "$shots/menu-scale-2.png" 4
    finish_with_ctrl_q scale-2
    [ "$(variation "$shots/menu-scale-2.png" "1080x600+100+60")" -gt 20 ] || fail "no menu at scale 2"
    echo "ok: scale-2 ($shots/menu-scale-2.png)"
}

case "$part" in
    open-close) open_close ;;
    settings) settings ;;
    keys) keys ;;
    read-only) read_only ;;
    scale-2) scale_2 ;;
    *) fail "unknown part $part" ;;
esac
exit 0
