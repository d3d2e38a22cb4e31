#!/usr/bin/env bash
# The settings where desktop programs keep them. From a directory without
# qnr.toml and without QNR_CONFIG_FILE the client reads
# $XDG_CONFIG_HOME/quennar/qnr.toml, else ~/.config/quennar/qnr.toml, and
# --help names that file. --write-config writes every setting with its
# default there (or to PATH), never over an existing file, and the file reads
# back to the same configuration dump as no file at all. A qnr.toml in the
# current directory still comes first.
# Usage: client_config_home.sh QNR_CLIENT
# The client runs without a display: it reads its configuration, logs the
# dump and fails at its window, which is all this needs.
set -u
client=$(realpath "$1")
source "$(dirname "$0")/../../scripts/e2e/lib.sh"
make_work_dir
fail_logs=("*.out" "*.err")

home="$work/home"
here="$work/here"
# An asset folder where the default asset_path finds it: the client looks
# for it before it starts its log, and fails at its window before loading
# anything from it.
mkdir -p "$home" "$here/assets"
user_file="$home/.config/quennar/qnr.toml"

# Runs the client from $here with HOME=$home and no other configuration
# source; further environment assignments may come first.
run() {
    (cd "$here" && timeout 30 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \
        -u QNR_CONFIG_FILE -u XDG_CONFIG_HOME HOME="$home" XDG_STATE_HOME="$work/state" \
        "$@")
}

# The "Config:" block of a run's log, from the line after it to the key table's end.
dump_of() {
    sed -n '/Config:/,/^  keys:/p' "$1" | tail -n +2
}

run "$client" --help >"$work/help.out" 2>"$work/help.err" || fail "--help failed"
grep -qxF "Read now: $user_file (not there: every setting takes its default)" "$work/help.out" ||
    fail "--help does not name $user_file as missing"

run "$client" --write-config >"$work/write.out" 2>"$work/write.err"
status=$?
[ "$status" -eq 0 ] || fail "--write-config: exit status $status"
[ "$(cat "$work/write.out")" = "Wrote every setting with its default to $user_file" ] ||
    fail "--write-config said: $(cat "$work/write.out")"
[ -s "$user_file" ] || fail "no file at $user_file"
grep -q '^\[keys\]$' "$user_file" || fail "the written file has no [keys] table"
before=$(sha256sum <"$user_file")
echo "ok: --write-config wrote $user_file"

run "$client" --write-config >"$work/again.out" 2>"$work/again.err"
status=$?
[ "$status" -eq 1 ] || fail "a second --write-config: exit status $status, expected 1"
grep -qxF "Error: Couldn't write the configuration to $user_file" "$work/again.err" ||
    fail "a second --write-config: no error naming the file"
grep -qF "File exists" "$work/again.err" || fail "a second --write-config: no cause"
[ "$(sha256sum <"$user_file")" = "$before" ] || fail "a second --write-config changed the file"
echo "ok: an existing file is left as it is"

run "$client" --help >"$work/help2.out" 2>&1
grep -qxF "Read now: $user_file" "$work/help2.out" || fail "--help does not name $user_file"

# The written file, at info level, against a file that only asks for info.
sed -i 's/^code_log_level = "warn"$/code_log_level = "info"/' "$user_file"
grep -qx 'code_log_level = "info"' "$user_file" || fail "no code_log_level line to change"
run "$client" >"$work/written.out" 2>"$work/written.err"
echo 'code_log_level = "info"' >"$work/info.toml"
run QNR_CONFIG_FILE="$work/info.toml" "$client" >"$work/plain.out" 2>"$work/plain.err"
dump_of "$work/written.err" >"$work/written.dump"
dump_of "$work/plain.err" >"$work/plain.dump"
grep -qx '  code_log_level: Info' "$work/written.dump" ||
    fail "the client did not read $user_file (no dump at info level)"
diff "$work/plain.dump" "$work/written.dump" >"$work/dump-diff.out" ||
    fail "the written file reads back to another dump: $(cat "$work/dump-diff.out")"
echo "ok: the client reads $user_file, and it reads back to the defaults' dump"

# ./qnr.toml comes first.
echo 'code_log_level = "debug"' >"$here/qnr.toml"
run "$client" >"$work/here.out" 2>"$work/here.err"
grep -qx '  code_log_level: Debug' "$work/here.err" || fail "./qnr.toml was not read first"
run "$client" --help >"$work/help3.out" 2>&1
grep -qxF "Read now: ./qnr.toml" "$work/help3.out" || fail "--help does not name ./qnr.toml"
rm "$here/qnr.toml"
echo "ok: ./qnr.toml comes first"

# XDG_CONFIG_HOME, and a PATH of its own in a folder that is not there yet.
run XDG_CONFIG_HOME="$work/xdg" "$client" --write-config >"$work/xdg.out" 2>&1 ||
    fail "--write-config under XDG_CONFIG_HOME failed"
[ -f "$work/xdg/quennar/qnr.toml" ] || fail "XDG_CONFIG_HOME was not used"
run "$client" --write-config "$work/new/folder/mine.toml" >"$work/path.out" 2>&1 ||
    fail "--write-config PATH failed"
cmp -s "$work/new/folder/mine.toml" "$work/xdg/quennar/qnr.toml" ||
    fail "--write-config PATH wrote another text"
run "$client" --write-config a.toml b.toml >"$work/two.out" 2>"$work/two.err"
[ $? -eq 2 ] || fail "--write-config with two paths is not a usage error"
echo "ok: XDG_CONFIG_HOME and PATH"
exit 0
