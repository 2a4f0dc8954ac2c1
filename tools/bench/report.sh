#!/usr/bin/env bash
# The agent's performance figures in one run on this machine, printed as a markdown table:
#   - one sampler tick with the real probes and store: instructions (callgrind, counting only
#     inside Sampler::tick) and wall/CPU time (bench_tick);
#   - the real agent over a period on a headless desktop, signed in to the development server,
#     with the user switching windows now and then: CPU per observation, average CPU and
#     resident memory; side by side, in the same period and on the same windows, a minimal
#     window poller in Python (tools/bench/xlib_poller.py) reading the same properties;
#   - start-up time from launch to the first stored session;
#   - database size after a simulated month (one session a minute, 8 h a day, 22 days);
#   - pendingCount, the unsynced fetch and the upload document at 10^4, 10^5, 10^6 rows.
#
#   tools/bench/report.sh [MINUTES] [BUILD_DIR]      (defaults: 10, build/default)
#
# Prints figures; asserts nothing. Needs valgrind for the instruction count (skipped without).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
MINUTES=${1:-10}
BUILD=${2:-$ROOT/build/default}
PY=/usr/bin/python3
say() { printf 'report: %s\n' "$*" >&2; }

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target corva-agent corva-devserver bench_tick bench_scale >/dev/null
AGENT=$BUILD/CorvaAgent/shell/corva-agent
SERVER=$BUILD/tools/devserver/corva-devserver

# shellcheck source=../../tests/harness/fixtures.sh
. "$ROOT/tests/harness/fixtures.sh"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/corva-report-XXXXXX")
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do { kill -KILL "$p" && wait "$p"; } 2>/dev/null || true; done
  RIG_DIR=$WORK/rig bash "$ROOT/tests/harness/desktop.sh" stop >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

eval "$(RIG_DIR=$WORK/rig RIG_TRAY=tint2 bash "$ROOT/tests/harness/desktop.sh" start 2>/dev/null)"
xterm -T "report: editor" -e sleep 100000 &
pids+=($!)
xterm -T "report: mail" -e sleep 100000 &
pids+=($!)
xdotool search --sync --name '^report: editor$' windowactivate --sync >/dev/null 2>&1 || true

# --- 1. One tick, in isolation -------------------------------------------------------------
say "sampler tick"
tick=$("$BUILD/tools/bench/bench_tick" 3000)
tick_wall=$(sed -n 's/^tick_wall_us=//p' <<<"$tick")
tick_cpu=$(sed -n 's/^tick_cpu_us=//p' <<<"$tick")
obs_wall=$(sed -n 's/^observe_wall_us=//p' <<<"$tick")
obs_cpu=$(sed -n 's/^observe_cpu_us=//p' <<<"$tick")
say "poller, back to back"
poll_b2b=$("$PY" "$ROOT/tools/bench/xlib_poller.py" --interval 0 --count 3000 |
  sed -n 's/^cpu_us_per_observation=//p')
obs_ratio=$(awk -v a="$obs_cpu" -v p="$poll_b2b" 'BEGIN { printf "%.1f", (a > 0 ? p / a : 0) }')
tick_ratio=$(awk -v a="$tick_cpu" -v p="$poll_b2b" 'BEGIN { printf "%.1f", (a > 0 ? p / a : 0) }')
tick_ir=n/a
if command -v valgrind >/dev/null; then
  say "sampler tick under callgrind"
  n=300
  valgrind --tool=callgrind --callgrind-out-file="$WORK/cg.out" --collect-atstart=no \
    --toggle-collect='corva::Sampler::tick()' "$BUILD/tools/bench/bench_tick" "$n" \
    >/dev/null 2>"$WORK/cg.log" || true
  ir=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$WORK/cg.log" | tail -1)
  # bench_tick runs one warm-up tick before the measured ones.
  [ -n "$ir" ] && tick_ir=$((ir / (n + 1)))
fi

# --- 2. The real agent and the poller, side by side ----------------------------------------
say "server and sign-in"
corva_devserver_start "$SERVER" "$WORK" bench@corvane.example bench 2468 Bench 1000
pids+=("$CORVA_DEVSERVER_PID")
URL=$CORVA_DEVSERVER_URL
KEY=$("$PY" "$ROOT/tools/bench/enroll.py" "$URL" bench@corvane.example bench REPORT-0001 report)
HOME_DIR=$WORK/home
corva_home_make "$HOME_DIR"
mkdir -m 700 "$HOME_DIR/data/CorvaAgent"
printf '{"server_url": "%s", "api_key": "%s", "language": "en", "launch_at_login": false}\n' \
  "$URL" "$KEY" >"$HOME_DIR/data/CorvaAgent/config.json"

say "agent start-up"
launched=$(date +%s.%N)
corva_home_exec "$HOME_DIR" env QT_QPA_PLATFORM=xcb LANGUAGE=en "$AGENT" >"$WORK/agent.out" 2>&1 &
AGENT_PID=$!
pids+=("$AGENT_PID")
DB=$HOME_DIR/data/CorvaAgent/corva.sqlite
first=
for _ in $(seq 400); do
  first=$(sqlite3 "file:$DB?mode=ro" 'SELECT min(start_ts) FROM sessions;' 2>/dev/null || true)
  [ -n "$first" ] && break
  sleep 0.025
done
startup_ms=$(awk -v a="$launched" -v b="$first" 'BEGIN { printf "%.0f", (b - a) * 1000 }')

"$PY" "$ROOT/tools/bench/xlib_poller.py" --interval 3 --seconds $((MINUTES * 60 + 60)) \
  >"$WORK/poller.out" 2>&1 &
POLLER_PID=$!
pids+=("$POLLER_PID")
sleep 8  # both past their start: first upload, identity, icon; the poller's imports

# The user switches windows every 30 s, so both see changes; the agent then also inserts rows.
(
  while :; do
    for t in mail editor; do
      sleep 30
      xdotool search --name "^report: $t\$" windowactivate >/dev/null 2>&1 || true
    done
  done
) &
pids+=($!)

cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { print n }'; }
rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status"; }
say "steady state for $MINUTES min"
# In the same period, the agent's own readings and tick in a process that sleeps 3 s between
# them as the agent does (bench_tick --cold): the poller's work, and the agent's, cold.
cold_steps=$(((MINUTES * 60 - 12) / 3))
"$BUILD/tools/bench/bench_tick" --cold "$cold_steps" >"$WORK/cold.txt" 2>&1 &
COLD_PID=$!
pids+=("$COLD_PID")
t0=$(date +%s.%N)
a0=$(cpu_ns "$AGENT_PID")
p0=$(cpu_ns "$POLLER_PID")
rss_sum=0 rss_n=0 rss_max=0 prss_sum=0
# The agent's CPU every 3 s, so that the once-a-minute upload can be told apart from the
# observations: the median 3-s window is an observation without an upload.
: >"$WORK/agent_cpu.txt"
end=$((SECONDS + MINUTES * 60))
i=0
while [ $SECONDS -lt $end ]; do
  sleep 3
  cpu_ns "$AGENT_PID" >>"$WORK/agent_cpu.txt"
  i=$((i + 1))
  if [ $((i % 2)) -eq 0 ]; then
    r=$(rss_kb "$AGENT_PID")
    pr=$(rss_kb "$POLLER_PID")
    rss_sum=$((rss_sum + r)) prss_sum=$((prss_sum + pr)) rss_n=$((rss_n + 1))
    [ "$r" -gt "$rss_max" ] && rss_max=$r
  fi
done
t1=$(date +%s.%N)
a1=$(cpu_ns "$AGENT_PID")
p1=$(cpu_ns "$POLLER_PID")
kill -0 "$AGENT_PID" || { say "the agent died"; cat "$WORK/agent.out" >&2; exit 1; }
wait "$COLD_PID" || true
cold() { sed -n "s/^cold_$1=//p" "$WORK/cold.txt"; }
cold_obs=$(cold observe_cpu_us)
cold_tick=$(cold tick_cpu_us)

read -r period obs agent_us agent_pct poller_us poller_pct ratio < <(awk \
  -v t0="$t0" -v t1="$t1" -v a0="$a0" -v a1="$a1" -v p0="$p0" -v p1="$p1" 'BEGIN {
    period = t1 - t0; obs = period / 3
    au = (a1 - a0) / 1000 / obs; pu = (p1 - p0) / 1000 / obs
    printf "%.0f %.0f %.1f %.3f %.1f %.3f %.1f\n", period, obs, au, (a1 - a0) / 1e7 / period,
           pu, (p1 - p0) / 1e7 / period, (au > 0 ? pu / au : 0) }')
agent_median_us=$(awk -v a0="$a0" '{ print ($1 - (NR > 1 ? prev : a0)) / 1000; prev = $1 }' \
  "$WORK/agent_cpu.txt" | sort -n | awk '{ d[NR] = $1 }
  END { printf "%.1f", (NR % 2 ? d[(NR + 1) / 2] : (d[NR / 2] + d[NR / 2 + 1]) / 2) }')
median_ratio=$(awk -v a="$agent_median_us" -v p="$poller_us" 'BEGIN { printf "%.1f", (a > 0 ? p / a : 0) }')
rss_avg=$((rss_sum / rss_n / 1024))
prss_avg=$((prss_sum / rss_n / 1024))
rss_max=$((rss_max / 1024))
rows=$(sqlite3 "file:$DB?mode=ro" 'SELECT count(*) FROM sessions;')
uploaded=$(sqlite3 "file:$WORK/server.sqlite?mode=ro" 'SELECT count(*) FROM sessions;')

# --- 3. Database size and growth --------------------------------------------------------------
say "a month of sessions"
month=$("$BUILD/tools/bench/bench_scale" --month)
month_mib=$(sed -n 's/^month_db_mib=//p' <<<"$month")
month_n=$(sed -n 's/^month_sessions=//p' <<<"$month")
say "store at 10^4, 10^5, 10^6 rows"
"$BUILD/tools/bench/bench_scale" --benchmark_min_time=0.3 --benchmark_format=csv \
  2>/dev/null >"$WORK/scale.csv"
scale() { # name rows -> microseconds per call
  awk -F, -v n="\"BM_$1/$2\"" '$1 == n { printf "%.0f", $4 }' "$WORK/scale.csv"
}

ratio() { awk -v p="$1" -v a="$2" 'BEGIN { printf "%.1f", (a > 0 ? p / a : 0) }'; }

cat <<MD

Measured on $(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1), $(date -u +%Y-%m-%d).

| Figure | CorvaAgent | Python poller (python3-xlib) | poller ÷ agent |
|---|---|---|---|
| CPU per observation, back to back: the four readings only | $obs_cpu µs (wall $obs_wall µs) | $poll_b2b µs | ${obs_ratio}× |
| CPU per observation, back to back: whole sampler tick (readings, cleaning, classifying, durable write) | $tick_cpu µs (wall $tick_wall µs) | $poll_b2b µs (stores nothing) | ${tick_ratio}× |
| CPU per observation, every 3 s with sleep in between (cold caches): the four readings only (screen lock $(cold lock_us), idle $(cold idle_us), window $(cold window_us), process times $(cold times_us) µs) | $cold_obs µs | $poller_us µs | $(ratio "$poller_us" "$cold_obs")× |
| CPU per observation, every 3 s with sleep in between: whole sampler tick | $cold_tick µs | $poller_us µs (stores nothing) | $(ratio "$poller_us" "$cold_tick")× |
| CPU per observation, running process every 3 s ($MINUTES min, $obs observations, start-up excluded; agent includes its event loop, icon, pending count and its once-a-minute uploads) | $agent_us µs | $poller_us µs | ${ratio}× |
| CPU per observation, running process, median 3-s window (an observation without an upload) | $agent_median_us µs | $poller_us µs (mean) | ${median_ratio}× |
| Average CPU, running process | $agent_pct % | $poller_pct % | |
| Resident memory, running process (average / peak) | $rss_avg MB / $rss_max MB | $prss_avg MB | |
| One sampler tick: instructions in Sampler::tick (callgrind) | $tick_ir | | |
| Start-up to the first stored session | $startup_ms ms | | |
| Database after a month ($month_n sessions) | $month_mib MiB | | |

| Stored rows (1,000 unsynced) | pendingCount | fetchUnsynced(500) | fetch + upload document (500 rows) |
|---|---|---|---|
| 10,000 | $(scale pendingCount 10000) µs | $(scale fetchUnsynced500 10000) µs | $(scale uploadDocument500 10000) µs |
| 100,000 | $(scale pendingCount 100000) µs | $(scale fetchUnsynced500 100000) µs | $(scale uploadDocument500 100000) µs |
| 1,000,000 | $(scale pendingCount 1000000) µs | $(scale fetchUnsynced500 1000000) µs | $(scale uploadDocument500 1000000) µs |

During the steady-state period the agent stored $rows sessions and the server received $uploaded.
MD
