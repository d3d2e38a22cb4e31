#!/usr/bin/env bash
# Without any display the client must fail to build its window and exit 1,
# rather than run invisibly on a headless driver with no way to quit it.
# Usage: client_no_display.sh QNR_CLIENT ASSET_DIR
set -uo pipefail
client=$(realpath "$1")
assets=$(realpath -m "$2")
source "$(dirname "$0")/../../scripts/e2e/lib.sh"
require_assets "$assets" buffers/sample_terrain.raw.zst
make_work_dir
write_offline_config "$work/qnr.toml" "$assets" ""
cd "$work"
timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$client" qnr.toml >out 2>err
status=$?
if [ "$status" -ne 1 ]; then
  echo "exit status $status, expected 1"; cat err; exit 1
fi
grep -q '^Error: Failed to build window$' err || { echo "no window error; stderr:"; cat err; exit 1; }
exit 0
