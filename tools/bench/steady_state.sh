#!/usr/bin/env bash
# Steady-state cost of the running agent on the test desktop, the settings popover never
# opened: average CPU, resident memory and wake-ups (context switches of all its threads)
# per minute. Signed in to a local development server, observing an xterm.
#
#   tools/bench/steady_state.sh [SECONDS] [BUILD_DIR]      (defaults: 600, build/default)
#
# Not a test: it prints figures and asserts nothing.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SECONDS_TO_RUN=${1:-600}
BUILD=${2:-$ROOT/build/default}

# shellcheck source=signed_in_rig.sh
. "$ROOT/tools/bench/signed_in_rig.sh" steady

xterm -T "steady state" &
pids+=($!)
disown
sleep 1
xdotool search --sync --name "^steady state$" windowactivate --sync >/dev/null 2>&1 || true

corva_home_exec "$HOME_DIR" env QT_QPA_PLATFORM=xcb LANGUAGE=en "$AGENT" >"$WORK/agent.out" 2>&1 &
AGENT_PID=$!
pids+=("$AGENT_PID")
disown
for _ in $(seq 100); do grep -q "CorvaAgent iniciado" "$WORK/agent.out" && break; sleep 0.1; done
grep -q "CorvaAgent iniciado" "$WORK/agent.out" || { cat "$WORK/agent.out" >&2; exit 1; }
sleep 5  # past start-up: first upload, identity, icon

cpu_ticks() { awk '{ s = $0; sub(/.*\) /, "", s); split(s, f, " "); print f[12] + f[13] }' "/proc/$AGENT_PID/stat"; }
# "TID SWITCHES" for each thread: a thread that ends during the period (Qt starts short-lived
# ones) must not take its switches out of the sum, nor one that starts add those before it.
switches() {
  for t in /proc/"$AGENT_PID"/task/*; do
    awk -v tid="${t##*/}" '/^(voluntary|nonvoluntary)_ctxt_switches/ { n += $2 }
      END { if (n != "") print tid, n }' "$t/status" 2>/dev/null
  done
}
rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$AGENT_PID/status"; }

HZ=$(getconf CLK_TCK)
t0=$(date +%s.%N); c0=$(cpu_ticks); w0=$(switches)
rss_sum=0; rss_n=0; rss_max=0
end=$(( $(date +%s) + SECONDS_TO_RUN ))
while [ "$(date +%s)" -lt "$end" ]; do
  kill -0 "$AGENT_PID" 2>/dev/null || { echo "the agent exited" >&2; cat "$WORK/agent.out" >&2; exit 1; }
  r=$(rss_kb); rss_sum=$((rss_sum + r)); rss_n=$((rss_n + 1)); [ "$r" -gt "$rss_max" ] && rss_max=$r
  sleep 5
done
t1=$(date +%s.%N); c1=$(cpu_ticks); w1=$(switches)
# Switches in the period: of the threads there at its end, since its start (or their own).
woke=$(awk 'NR == FNR { before[$1] = $2; next } { n += $2 - ($1 in before ? before[$1] : 0) }
  END { print n + 0 }' <(echo "$w0") <(echo "$w1"))
# Per thread, to see where the wake-ups come from (totals since the thread started).
per_thread=$(for t in /proc/"$AGENT_PID"/task/*; do
  printf '  %-16s %s\n' "$(cat "$t/comm")" \
    "$(awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { n += $2 } END { print n }' "$t/status")"
done)
threads=$(ls /proc/"$AGENT_PID"/task | wc -l)

awk -v t0="$t0" -v t1="$t1" -v c0="$c0" -v c1="$c1" -v hz="$HZ" -v woke="$woke" \
    -v rs="$rss_sum" -v rn="$rss_n" -v rm="$rss_max" -v th="$threads" 'BEGIN {
  dt = t1 - t0
  printf "duration_s        %.0f\n", dt
  printf "cpu_avg_percent   %.3f\n", 100 * (c1 - c0) / hz / dt
  printf "rss_avg_mb        %.1f\n", rs / rn / 1024
  printf "rss_max_mb        %.1f\n", rm / 1024
  printf "wakeups_per_min   %.1f\n", woke / dt * 60
  printf "threads           %d\n", th
}'
echo "context switches per thread since start:"
echo "$per_thread"
