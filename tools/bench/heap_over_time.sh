#!/usr/bin/env bash
# Whether the running agent's heap grows while it lives: the agent under valgrind's massif on
# the test desktop for MINUTES, signed in to a local development server, the user switching
# between two windows every 30 s, the popover never opened. Prints the heap massif measured
# after the first three minutes (start-up, the first uploads) and at the end, with the lowest
# and highest figure in between, and the sessions stored and uploaded meanwhile.
#
#   tools/bench/heap_over_time.sh [MINUTES] [BUILD_DIR]      (defaults: 20, build/default)
#
# Not a test: it prints figures and asserts nothing. Under valgrind the agent runs some 20 to
# 50 times slower, which a 3-s tick and a minute's upload leave plenty of room for.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
MINUTES=${1:-20}
BUILD=${2:-$ROOT/build/default}
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

# shellcheck source=signed_in_rig.sh
. "$ROOT/tools/bench/signed_in_rig.sh" heap

for t in "heap: editor" "heap: browser"; do
  xterm -T "$t" >/dev/null 2>&1 &
  pids+=($!)
  disown
done
xdotool search --sync --name '^heap: browser$' >/dev/null 2>&1 || true

corva_home_exec "$HOME_DIR" env QT_QPA_PLATFORM=xcb LANGUAGE=en valgrind --tool=massif \
  --time-unit=ms --max-snapshots=400 --massif-out-file="$WORK/massif.out" "$AGENT" \
  >"$WORK/agent.out" 2>&1 &
AGENT_PID=$!
pids+=("$AGENT_PID")
disown
for _ in $(seq 600); do grep -q "CorvaAgent iniciado" "$WORK/agent.out" && break; sleep 0.1; done
grep -q "CorvaAgent iniciado" "$WORK/agent.out" || { cat "$WORK/agent.out" >&2; exit 1; }
started=$(date +%s)

end=$((started + MINUTES * 60))
i=0
while [ "$(date +%s)" -lt "$end" ]; do
  kill -0 "$AGENT_PID" 2>/dev/null || { echo "the agent exited" >&2; cat "$WORK/agent.out" >&2; exit 1; }
  i=$((i + 1))
  if [ $((i % 2)) = 0 ]; then t="heap: editor"; else t="heap: browser"; fi
  xdotool search --name "^$t\$" windowactivate >/dev/null 2>&1 || true
  sleep 30
done
counts=$(/usr/bin/python3 - "$HOME_DIR/data/CorvaAgent/corva.sqlite" <<'PY'
import sqlite3, sys
db = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True)
print(*db.execute("SELECT count(*), coalesce(sum(synced), 0) FROM sessions").fetchone())
PY
)
uploads=$(grep -c "sync: .* sess" "$WORK/agent.out" || true)
# A lost display ends the agent the ordinary way, and massif writes its file at the end.
"$ROOT/tests/harness/desktop.sh" stop >/dev/null 2>&1 || true
for _ in $(seq 300); do kill -0 "$AGENT_PID" 2>/dev/null || break; sleep 1; done
[ -s "$WORK/massif.out" ] || { echo "massif wrote nothing" >&2; exit 1; }

# massif's times count from the agent's start; the first three minutes are start-up.
awk -v warm=180000 -v minutes="$MINUTES" -v counts="$counts" -v uploads="$uploads" '
  /^time=/ { t = substr($0, 6) + 0 }
  /^mem_heap_B=/ {
    b = substr($0, 12) + 0
    if (t < warm) next
    if (first == "") { first = b; firstT = t }
    last = b; lastT = t
    if (min == "" || b < min) min = b
    if (b > max) max = b
    n++
  }
  END {
    split(counts, c, " ")
    printf "period            minute %.0f to %.0f of %d (%d snapshots)\n", firstT / 60000, lastT / 60000, minutes, n
    printf "heap_first_kib    %.1f\n", first / 1024
    printf "heap_last_kib     %.1f\n", last / 1024
    printf "heap_min_kib      %.1f\n", min / 1024
    printf "heap_max_kib      %.1f\n", max / 1024
    printf "growth_kib        %.1f\n", (last - first) / 1024
    printf "sessions_stored   %d (uploaded %d)\n", c[1], c[2]
    printf "uploads_logged    %d\n", uploads
  }' "$WORK/massif.out"
