#!/usr/bin/env bash
# The Debian packages that scripts/package made, installed into this machine
# with apt-get as a player would (so it needs root), then removed again:
# `qnr-client --version`, desktop-file-validate and `appstreamcli validate
# --no-net` on the installed files, and the installed client, started from
# an empty directory with no argument (its settings only the server's address
# and key and the log level, where a desktop keeps them), against the installed qnr-server
# under a private Xvfb and the validation layer: it finds the installed
# assets, joins the server, presents frames, and leaves a screenshot in
# SHOT; Logo+Escape ends it with status 0.
# Usage: package_install.sh DEB_DIR SHOT
set -u
debs=$(realpath "$1")
shot=$(realpath -m "$2")
source "$(dirname "$0")/../../scripts/e2e/lib.sh"
# The golden images' grayboxes view: the server's simulation starts at their
# start instant, the client shows noon among the grayboxes.
golden_view from server_from
golden_view grayboxes noon grayboxes_pose

[ "$(id -u)" -eq 0 ] || skip_test "installing a package needs root"
require_tools apt-get dpkg Xvfb xdotool import desktop-file-validate appstreamcli

client_deb=$(ls "$debs"/quennar_*.deb)
server_deb=$(ls "$debs"/quennar-server_*.deb)
dpkg -s quennar >/dev/null 2>&1 && skip_test "quennar is installed already; this test would remove it"

installed=
make_work_dir
fail_logs=("*.out" "*.err" "*.log" "home/.state/quennar/*.log" "home/.local/state/quennar/*.log")
remove_packages() {
    [ -n "$installed" ] || return 0
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -q quennar quennar-server \
        >"$work/remove.out" 2>&1
}
trap 'remove_packages; stop_started' EXIT

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q --no-install-recommends "$client_deb" "$server_deb" \
    >"$work/apt-install.out" 2>&1 || fail "apt-get install failed"
installed=1
client=$(dpkg -L quennar | grep -E '/s?bin/qnr-client$|/games/qnr-client$')
server=$(dpkg -L quennar-server | grep '/bin/qnr-server$')
[ -x "$client" ] && [ -x "$server" ] || fail "the programs are not installed ($client, $server)"
version=$("$client" --version | head -n 1)
[[ $version == "qnr-client $(dpkg-query -W -f='${Version}' quennar)-"* ]] ||
    fail "qnr-client --version says '$version'"
echo "ok: installed $client: $version"

desktop=$(dpkg -L quennar | grep '^/usr/share/applications/.*\.desktop$')
metainfo=$(dpkg -L quennar | grep '^/usr/share/metainfo/.*\.metainfo\.xml$')
desktop-file-validate "$desktop" >"$work/desktop.out" 2>&1 ||
    fail "desktop-file-validate: $(cat "$work/desktop.out")"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.out" 2>&1 ||
    fail "appstreamcli validate: $(cat "$work/appstream.out")"
echo "ok: $desktop and $metainfo validate"

QNR_SKY_TIME=$server_from start_caught_up_server "$server" "$work/server.key" 120 \
    --heartbeat-interval 3600
start_xvfb "$work/xvfb.log" || fail "could not start Xvfb"
enable_validation "$work" || skip_test "the validation layer is not installed"
home="$work/home"
mkdir -p "$home/.config/quennar" "$work/empty"
cat >"$home/.config/quennar/qnr.toml" <<TOML
code_log_level = "debug"
[network]
server_socket_addr = "127.0.0.1:$server_port"
server_public_key = $server_public_key
TOML
(cd "$work/empty" && HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_STATE_HOME="$home/.state" \
    QNR_SKY_TIME=$noon QNR_TEST_POSE=$grayboxes_pose \
    exec "$client" >"$work/client.out" 2>"$work/client.err") &
client_pid=$!
wait_for_window "$client_pid" || fail "the installed client showed no window"
# Started with its standard error elsewhere, as from a menu, it logs there.
log="$home/.state/quennar/client.log"
wait_for_line "$log" "Synchronized orbit sim" 60 || fail "the installed client joined no server"
wait_for_line "$log" "First frame presented" 120 || fail "no frame was presented"
grep -q "assets from /usr/share/quennar/assets" "$log" ||
    fail "the client did not take the installed assets"
# The statistics panel's first figures come a few frames later.
sleep 5
mkdir -p "$(dirname "$shot")"
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root -crop "${WIDTH}x$HEIGHT+$X+$Y" +repage "$shot" || fail "no screenshot"
logo_escape "$window"
expect_client_exit "Logo+Escape" 30 0
grep -q 'Graphics system failed' "$log" && fail "the graphics system failed"
validation_clean || fail "the validation layer reported findings"
echo "ok: the installed client joined the installed server; picture in $shot"

remove_packages || fail "apt-get remove failed: $(tail -n 5 "$work/remove.out")"
installed=
[ -e "$client" ] && fail "$client is still there after the removal"
echo "ok: removed"
exit 0
