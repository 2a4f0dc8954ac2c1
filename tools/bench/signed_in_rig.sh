# shellcheck shell=bash
# Shared by the benchmark scripts that run the agent signed in on the test desktop
# (steady_state.sh, heap_over_time.sh). Sourced, after `set -euo pipefail`, with ROOT (the
# checkout) and BUILD (the build folder) set, and a word for the temporary folder's name as its
# argument. Sets AGENT and SERVER to the programs there (and fails when one is missing), makes
# WORK, starts the headless desktop (tint2 unless RIG_TRAY says otherwise) and the development
# server with one account, signs in and enrolls as the settings would, and writes the
# configuration of a private home in HOME_DIR (signed_in_home.sh). What it starts, and what
# the script adds to `pids`, ends with the desktop and WORK at exit.

AGENT=$BUILD/CorvaAgent/shell/corva-agent
SERVER=$BUILD/tools/devserver/corva-devserver
for f in "$AGENT" "$SERVER"; do
  [ -x "$f" ] || { echo "missing $f: build corva-agent and corva-devserver first" >&2; exit 1; }
done

# shellcheck source=../../tests/harness/fixtures.sh
. "$ROOT/tests/harness/fixtures.sh"
WORK=$(mktemp -d "/tmp/corva-$1-XXXXXX")
export RIG_DIR=$WORK/rig RIG_TRAY=${RIG_TRAY:-tint2}
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  "$ROOT/tests/harness/desktop.sh" stop >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

eval "$("$ROOT/tests/harness/desktop.sh" start)"

# shellcheck source=signed_in_home.sh
. "$ROOT/tools/bench/signed_in_home.sh"
