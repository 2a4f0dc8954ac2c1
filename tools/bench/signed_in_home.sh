# shellcheck shell=bash
# Shared by the benchmark rigs (signed_in_rig.sh, wayland_titles.sh): the development server
# with one account, a real sign-in and enrollment as the settings would do them, and a private
# home in HOME_DIR whose configuration holds the key. Sourced, after `set -euo pipefail` and
# tests/harness/fixtures.sh, with ROOT, SERVER (the server program), WORK (the run's folder)
# and the array `pids` set; adds the server to `pids` and sets URL, KEY and HOME_DIR.

corva_devserver_start "$SERVER" "$WORK" bench@empresa.example segredo 2468 Bench 1000 ||
  { echo "development server did not start" >&2; exit 1; }
pids+=("$CORVA_DEVSERVER_PID")
disown
URL=$CORVA_DEVSERVER_URL

KEY=$(/usr/bin/python3 "$ROOT/tools/bench/enroll.py" "$URL" bench@empresa.example segredo BENCH-0001 bench)
[ -n "$KEY" ] || { echo "enrollment failed" >&2; exit 1; }

HOME_DIR=$WORK/home
corva_home_make "$HOME_DIR"
mkdir -m 700 "$HOME_DIR/data/CorvaAgent"
cat >"$HOME_DIR/data/CorvaAgent/config.json" <<JSON
{"server_url": "$URL", "api_key": "$KEY", "paused": false, "language": "en", "launch_at_login": false}
JSON
