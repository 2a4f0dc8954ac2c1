#!/usr/bin/env bash
# tools/run.sh on a machine without a display, as a new user runs it: within two minutes it
# shows recorded sessions, and Ctrl-C (SIGINT) stops every process it started.
#   run_headless.sh BUILD_DIR
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$1
out=$(mktemp)
trap 'rm -f "$out"' EXIT
fail() { echo "FAILED: $*"; sed 's/^/  | /' "$out"; exit 1; }
# Running and not yet a zombie (a child that ended stays one until it is waited for).
alive() { local s; s=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1); [ -n "$s" ] && [ "$s" != Z ]; }

# Job control: run.sh gets a process group of its own and keeps SIGINT (a script's background
# commands otherwise start with it ignored), so the interrupt reaches it as a terminal's would.
set -m
env -u DISPLAY -u WAYLAND_DISPLAY CORVA_BUILD="$build" bash "$ROOT/tools/run.sh" >"$out" 2>&1 &
run=$!
deadline=$((SECONDS + 120))
until grep -q 'Longest sessions' "$out" && grep -q 'poster.xcf' "$out"; do
  alive "$run" || fail "run.sh ended by itself"
  [ "$SECONDS" -lt "$deadline" ] || { kill -INT -- "-$run" 2>/dev/null; fail "no sessions shown within two minutes"; }
  sleep 1
done
grep -q 'no desktop here' "$out" || fail "it did not say that there is no desktop"

agent=$(sed -n 's/^run: agent running (pid \([0-9]*\))$/\1/p' "$out")
display=$(sed -n 's/^run: desktop on \(:[0-9]*\)$/\1/p' "$out")
url=$(sed -n 's/^run: server at //p' "$out")
work=$(sed -n "s|^run: the agent's log: \(.*\)/agent.log.*|\1|p" "$out")
[ -n "$agent" ] && [ -n "$display" ] && [ -n "$url" ] && [ -n "$work" ] || fail "missing lines"

kill -INT -- "-$run"
for _ in $(seq 300); do alive "$run" || break; sleep 0.1; done
alive "$run" && fail "run.sh did not stop on SIGINT"
wait "$run" || true

alive "$agent" && fail "the agent (pid $agent) still runs"
xdpyinfo -display "$display" >/dev/null 2>&1 && fail "the desktop $display still runs"
curl_like() { /usr/bin/python3 -c 'import sys,urllib.request; urllib.request.urlopen(sys.argv[1], timeout=3)' "$1"; }
curl_like "$url/v1/me" 2>/dev/null && fail "the server still answers"
python_err=$(curl_like "$url/v1/me" 2>&1 || true)
echo "$python_err" | grep -q -i 'refused' || fail "the server still answers: $python_err"
[ -e "$work" ] && fail "the work folder $work is still there"
echo "run.sh showed sessions and stopped everything:"
sed 's/^/  | /' "$out"
