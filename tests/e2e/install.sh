#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: both programs, the assets, a
# desktop entry that desktop-file-validate accepts, the icon at every size,
# and AppStream metadata that `appstreamcli validate --no-net` accepts, whose
# newest release is the client's version. What scripts/run builds is enough
# for the install. The installed client, started from another directory with no asset
# directory configured, finds the installed assets beside its executable and
# presents frames under the validation layer, then quits on Logo+Escape. A
# client with no assets anywhere names every directory it tried.
# Usage: install.sh BUILD_DIR
# Exit 77 (skipped) without the generated assets or the tools.
set -u
build=$(realpath "$1")
source "$(dirname "$0")/../../scripts/e2e/lib.sh"

require_assets "$build/assets" fonts/Gudea-Regular.bin buffers/sample_terrain.raw.zst
require_tools Xvfb xdotool xprop identify desktop-file-validate appstreamcli ninja

make_work_dir
fail_logs=("*.out" "*.err" validation.log)

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.out" 2>"$work/install.err" ||
    fail "cmake --install failed"
for f in bin/qnr-client bin/qnr-server; do
    [ -x "$prefix/$f" ] || fail "no program $f"
done
for f in fonts/Gudea-Regular.bin buffers/sample_terrain.raw.zst shaders/galaxy.frag.spv; do
    [ -f "$prefix/share/quennar/assets/$f" ] || fail "no asset $f"
done
desktop=$(ls "$prefix"/share/applications/*.desktop 2>/dev/null)
[ "$(echo "$desktop" | wc -w)" -eq 1 ] || fail "expected one desktop entry, found: $desktop"
# One reverse-DNS id names the desktop entry, its icon and the metainfo, and
# is the window's class.
app_id=$(basename "$desktop" .desktop)
[[ $app_id =~ ^[a-z0-9-]+(\.[a-z0-9_-]+)+$ ]] || fail "the desktop entry's name $app_id is no reverse-DNS id"
desktop-file-validate "$desktop" >"$work/validate.out" 2>&1 || fail "desktop-file-validate: $(cat "$work/validate.out")"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ "$icon" = "$app_id" ] || fail "the desktop entry's icon is '$icon', not $app_id"
[ "$(sed -n 's/^StartupWMClass=//p' "$desktop")" = "$app_id" ] ||
    fail "the desktop entry's StartupWMClass is not $app_id"
program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$prefix/bin/$program" ] || fail "the desktop entry starts '$program', which is not installed"
for size in 64 128 256; do
    png="$prefix/share/icons/hicolor/${size}x$size/apps/$icon.png"
    [ -f "$png" ] || fail "no icon $png"
    [ "$(identify -format '%m %wx%h' "$png")" = "PNG ${size}x$size" ] ||
        fail "$png is not a ${size}x$size PNG: $(identify "$png")"
done
metainfo=$(ls "$prefix"/share/metainfo/*.metainfo.xml 2>/dev/null)
[ "$(echo "$metainfo" | wc -w)" -eq 1 ] || fail "expected one metainfo file, found: $metainfo"
id=$(sed -n 's|^ *<id>\(.*\)</id>$|\1|p' "$metainfo")
[ "$(basename "$metainfo")" = "$id.metainfo.xml" ] || fail "$metainfo is not named after its id $id"
[ "$id" = "$app_id" ] || fail "the metainfo's id is $id, the desktop entry's $app_id"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.out" 2>&1 ||
    fail "appstreamcli validate: $(cat "$work/appstream.out")"
for element in summary description screenshot content_rating releases; do
    grep -q "<$element[ >/]" "$metainfo" || fail "the metainfo has no <$element>"
done
grep -qF "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $(basename "$desktop")"
# The screenshot is the README's picture, with the README's words for it.
readme="$(dirname "$0")/../../README.md"
alt=$(sed -n 's|^!\[\(.*\)\](docs/screenshot.png)$|\1|p' "$readme")
[ -n "$alt" ] || fail "the README shows no docs/screenshot.png"
grep -qF "<caption>$alt</caption>" "$metainfo" || fail "the metainfo's screenshot is not captioned '$alt'"
newest=$(sed -n 's|^ *<release version="\([^"]*\)".*|\1|p' "$metainfo" | head -n 1)
version=$("$prefix/bin/qnr-client" --version | sed -n 's/^qnr-client \([0-9.]*\)-.*/\1/p')
[ -n "$version" ] && [ "$newest" = "$version" ] ||
    fail "the newest release in the metainfo is '$newest', the client is '$version'"
echo "ok: installed"

# Everything the install copies is built by the targets scripts/run builds:
# ninja lists every command they need, built or not.
run_targets=$(sed -n 's/^cmake --build build .*--target \(.*\)$/\1/p' "$(dirname "$0")/../../scripts/run")
[ -n "$run_targets" ] || fail "could not read the targets of scripts/run"
# shellcheck disable=SC2086 # a list of targets
ninja -C "$build" -t commands $run_targets >"$work/run-commands.out" 2>"$work/run-commands.err" ||
    fail "ninja does not know the targets of scripts/run: $run_targets"
grep -q -- "--icons" "$work/run-commands.out" || fail "scripts/run ($run_targets) does not draw the icons"
echo "ok: scripts/run builds what the install needs"

# No asset_path: the default "assets" is not there from this directory.
elsewhere="$work/elsewhere"
mkdir "$elsewhere"
write_offline_config "$work/qnr.toml" "" debug

start_xvfb "$work/xvfb.log" || fail "could not start Xvfb"
enable_validation "$work" || skip_test "the validation layer is not installed"
(cd "$elsewhere" && exec "$prefix/bin/qnr-client" "$work/qnr.toml" >"$work/client.out" 2>"$work/client.err") &
client_pid=$!
wait_for_window "$client_pid" || fail "the installed client showed no window"
wm_class=$(xprop -id "$window" WM_CLASS)
[ "$wm_class" = "WM_CLASS(STRING) = \"$app_id\", \"$app_id\"" ] ||
    fail "the window's class is not the desktop entry's name $app_id: $wm_class"
grep -qF "assets from $prefix/share/quennar/assets" "$work/client.err" ||
    fail "the client did not say it took the installed assets"
# A presented frame means every shader, mesh and texture was found.
wait_for_line "$work/client.err" 'First frame presented' 120 || fail "no frame was presented"
logo_escape "$window"
wait_for_exit "$client_pid" 20
status=$?
client_pid=
[ "$status" -eq 0 ] || fail "the installed client ended with status $status"
grep -q 'Graphics system failed' "$work/client.err" && fail "the graphics system failed"
validation_clean || fail "the validation layer reported findings"
echo "ok: the installed client ran from $elsewhere"

# The program alone, without any assets beside it.
mkdir -p "$work/lonely/bin"
cp "$prefix/bin/qnr-client" "$work/lonely/bin/"
(cd "$elsewhere" && QNR_CONFIG_FILE="$work/qnr.toml" exec "$work/lonely/bin/qnr-client" >"$work/lonely.out" 2>"$work/lonely.err")
status=$?
[ "$status" -eq 1 ] || fail "without assets: exit status $status, expected 1"
expected="Error: Couldn't find the asset directory

Caused by:
    No asset directory found; tried $elsewhere/assets, $work/lonely/share/quennar/assets, $work/lonely/assets"
[ "$(cat "$work/lonely.err")" = "$expected" ] || fail "without assets: the report differs; expected:
$expected"
echo "ok: without assets"
exit 0
