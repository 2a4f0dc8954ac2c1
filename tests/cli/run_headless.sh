#!/usr/bin/env bash
# tools/run.sh on a machine without a display, as a new user runs it: within two minutes it
# shows recorded sessions, and Ctrl-C (SIGINT) stops every process it started.
#   run_headless.sh BUILD_DIR
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$1
out=$(mktemp)
run=
# Running and not yet a zombie (a child that ended stays one until it is waited for).
alive() { local s; s=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1); [ -n "$s" ] && [ "$s" != Z ]; }
starttime() { sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f20; }
# Whatever happens here, run.sh does not outlive the test: TERM stops it as Ctrl-C does.
finish() {
  if [ -n "$run" ] && alive "$run"; then
    kill -TERM -- "-$run" 2>/dev/null || true
    wait "$run" 2>/dev/null || true
  fi
  rm -f "$out"
}
trap finish EXIT
fail() { echo "FAILED: $*"; sed 's/^/  | /' "$out"; exit 1; }

# Job control: run.sh gets a process group of its own and keeps SIGINT (a script's background
# commands otherwise start with it ignored), so the interrupt reaches it as a terminal's would.
set -m
env -u DISPLAY -u WAYLAND_DISPLAY CORVA_BUILD="$build" bash "$ROOT/tools/run.sh" >"$out" 2>&1 &
run=$!
deadline=$((SECONDS + 120))
until grep -q 'Longest sessions' "$out" && grep -q 'poster.xcf' "$out"; do
  alive "$run" || fail "run.sh ended by itself"
  [ "$SECONDS" -lt "$deadline" ] || fail "no sessions shown within two minutes"
  sleep 1
done
grep -q 'no desktop here' "$out" || fail "it did not say that there is no desktop"

agent=$(sed -n 's/^run: agent running (pid \([0-9]*\))$/\1/p' "$out")
display=$(sed -n 's/^run: desktop on \(:[0-9]*\)$/\1/p' "$out")
url=$(sed -n 's/^run: server at //p' "$out")
work=$(sed -n "s|^run: the agent's log: \(.*\)/agent.log.*|\1|p" "$out")
[ -n "$agent" ] && [ -n "$display" ] && [ -n "$url" ] && [ -n "$work" ] || fail "missing lines"
# The desktop's own processes and those run.sh started (the server, the agent, the windows), by
# pid and start time: a display number or the server's port may be another test's at once.
desktop=$(cat "$work/rig/pids") || fail "no record of the desktop's processes"
started=$(cat "$work/pids") || fail "no record of the processes run.sh started"
grep -q '^corva-devserver ' <<<"$started" || fail "no record of the server"

kill -INT -- "-$run"
for _ in $(seq 300); do alive "$run" || break; sleep 0.1; done
alive "$run" && fail "run.sh did not stop on SIGINT"
wait "$run" || true

alive "$agent" && fail "the agent (pid $agent) still runs"
while read -r name pid start; do
  if alive "$pid" && [ "$(starttime "$pid")" = "$start" ]; then
    fail "$name of the desktop $display still runs"
  fi
done <<<"$desktop"
while read -r name pid start; do
  if alive "$pid" && [ "$(starttime "$pid")" = "$start" ]; then
    fail "$name (pid $pid, started by run.sh) still runs"
  fi
done <<<"$started"
[ -e "$work" ] && fail "the work folder $work is still there"
echo "run.sh showed sessions and stopped everything:"
sed 's/^/  | /' "$out"
