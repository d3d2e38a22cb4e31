#!/usr/bin/env bash
# The screenshot key under a private Xvfb and the validation layer. The view
# is pinned (sky clock and pose, as the golden views pin them) and no server
# answers, so the frame stands still. Print Screen must save a PNG of the
# window's size into the pictures directory that user-dirs.dirs names, equal
# to the window's content captured just before (golden_compare's tolerance;
# the live figures of the statistics panel left out), and say so in the chat
# ("Screenshot saved: PATH", in the log too); a second press saves a second
# file. A pictures directory that cannot be written gives "Screenshot
# failed: Permission denied (...)", and the client goes on: once the
# directory is writable again the next press saves.
# Usage: client_screenshot.sh QNR_CLIENT GOLDEN_COMPARE ASSET_DIR
# Exit 77 (skipped) without assets, tools or the validation layer.
set -u
client=$(realpath "$1")
compare=$(realpath "$2")
assets=$(realpath -m "$3")
source "$(dirname "$0")/../../scripts/e2e/lib.sh"

require_assets "$assets" buffers/sample_terrain.raw.zst fonts/Gudea-Regular.bin
require_tools Xvfb xdotool import convert identify

make_work_dir
fail_logs=("*.err" "*.log")

start_xvfb "$work/xvfb.log" || fail "could not start Xvfb"
enable_validation "$work" || skip_test "the validation layer is not installed"

write_offline_config "$work/qnr.toml" "$assets" debug "$(window_size 640 360)"
golden_view grayboxes grayboxes grayboxes_pose

# A home of the test's own, whose user-dirs.dirs moves the pictures elsewhere.
home="$work/home"
pictures="$home/Bilder"
mkdir -p "$home/.config" "$pictures"
cat >"$home/.config/user-dirs.dirs" <<'DIRS'
# written by xdg-user-dirs-update
XDG_DESKTOP_DIR="$HOME/Desktop"
XDG_PICTURES_DIR="$HOME/Bilder"
DIRS
shots="$pictures/Quennar"

# Root writes anywhere; without the override capability a directory's mode
# holds for it as for anyone.
as_user=()
[ "$(id -u)" -eq 0 ] && as_user=(setpriv --bounding-set -dac_override,-dac_read_search)

# The statistics panel's live figures, the calendar line that comes with the
# first figures, and the version text (the source revision).
masks=(--mask 464,0,176,266 --mask 0,38,300,22 --mask 500,334,140,26)

capture() {
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
}

start_client() {
    local name=$1
    (cd "$work" && HOME="$home" XDG_CONFIG_HOME="$home/.config" QNR_SKY_TIME=$grayboxes \
        QNR_TEST_POSE=$grayboxes_pose exec "${as_user[@]}" "$client" qnr.toml \
        >"$work/$name.out" 2>"$work/$name.err") &
    client_pid=$!
    wait_for_window "$client_pid" || fail "$name: no client window"
    wait_for_line "$work/$name.err" 'First frame presented' 120 || fail "$name: no frame was presented"
    eval "$(xdotool getwindowgeometry --shell "$window")"
}

# The chat lines the client of run NAME has added so far, but for the ones
# that tell of a saved picture (they come after it).
chat_lines() {
    grep '^DEBUG: Chat: ' "$work/$1.err" | grep -vc '^DEBUG: Chat: Screenshot saved: '
}

# Waits for two captures a second apart to agree; leaves the frame in FILE,
# and in chat_before the chat lines added before the second capture. With no
# server, the chat tells of unanswered Inits when the network thread's
# timers say so, not when the frame stands still.
steady_capture() {
    local file=$1 name=$2
    capture "$file"
    for _ in $(seq 20); do
        sleep 1
        chat_before=$(chat_lines "$name")
        capture "$work/next.png"
        "$compare" --exact "${masks[@]}" "$file" "$work/next.png" "$work/unsteady.png" >/dev/null &&
            return 0
        mv "$work/next.png" "$file"
    done
    fail "the frame kept changing"
}

# Presses Print Screen and waits for the COUNT-th line matching PATTERN in
# the log of run NAME. The log shows each chat line too ("Chat: ..."), so a
# PATTERN that counts begins with the level of the screenshot's own line.
press_print() {
    local name=$1 pattern=$2 count=$3
    xdotool windowfocus --sync "$window"
    xdotool key Print
    for _ in $(seq 300); do
        [ "$(grep -c "$pattern" "$work/$name.err")" -ge "$count" ] && return 0
        sleep 0.1
    done
    fail "$name: no line '$pattern' after pressing Print Screen"
}

# 1. Two pictures, the first against the window's content.
start_client saved
steady_capture "$work/window.png" saved
press_print saved '^INFO: Screenshot saved: ' 1
# A chat line that came after the capture is in the picture and not in the
# capture: the chat's rows are then left out, and the rest still compared.
shot_masks=("${masks[@]}")
[ "$(chat_lines saved)" -gt "$chat_before" ] && shot_masks+=(--mask 0,200,470,160)
first=$(sed -n 's/^INFO: Screenshot saved: //p' "$work/saved.err" | head -n 1)
case $first in
    "$shots"/quennar-????-??-??_??-??-??.png) ;;
    *) fail "saved as '$first', not as $shots/quennar-DATE_TIME.png" ;;
esac
[ -f "$first" ] || fail "no file $first"
size=$(identify -format '%wx%h' "$first")
[ "$size" = "${WIDTH}x$HEIGHT" ] || fail "the picture is $size, the window ${WIDTH}x$HEIGHT"
"$compare" "${shot_masks[@]}" "$work/window.png" "$first" "$work/screenshot-diff.png" ||
    fail "the picture differs from the window's content (difference: $work/screenshot-diff.png)"
press_print saved '^INFO: Screenshot saved: ' 2
[ "$(find "$shots" -name 'quennar-*.png' | wc -l)" -eq 2 ] || fail "the second press saved no second file"
logo_escape "$window"
expect_client_exit saved 30 0
expect_clean_graphics saved "$work/saved.err"
echo "ok: saved $first"

# 2. A pictures directory nobody may write to: the failure line, and the
# client goes on.
rm -rf "$shots"
chmod 500 "$pictures"
start_client refused
press_print refused 'Screenshot failed: Permission denied (' 1
chmod 700 "$pictures"
press_print refused 'Screenshot saved: ' 1
logo_escape "$window"
expect_client_exit refused 30 0
expect_clean_graphics refused "$work/refused.err"
grep -h 'Screenshot failed' "$work/refused.err"
echo "ok: an unwritable directory is reported and the client goes on"
exit 0
