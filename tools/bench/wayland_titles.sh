#!/usr/bin/env bash
# The running agent on a headless Wayland compositor, signed in to a local development server,
# with one test window in front that retitles itself RATE times a second (0: never): CPU per
# 3-s observation (schedstat of all its threads) and wake-ups a minute (voluntary and
# involuntary context switches of all its threads). No tray host runs. As root: the compositor,
# the window and the agent run as uid 65534.
#
#   tools/bench/wayland_titles.sh sway|kwin|gnome RATE [SECONDS] [BUILD_DIR]
#                                                     (defaults: 60, build/default)
#
# Not a test: it prints figures and asserts nothing.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
KIND=${1:?sway, kwin or gnome}
RATE=${2:?titles a second}
SECONDS_TO_RUN=${3:-60}
BUILD=${4:-$ROOT/build/default}
AGENT=$BUILD/CorvaAgent/shell/corva-agent
SERVER=$BUILD/tools/devserver/corva-devserver
WINDOW=$BUILD/tests/harness/corva-test-window
for f in "$AGENT" "$SERVER" "$WINDOW"; do
  [ -x "$f" ] || { echo "missing $f: build corva-agent, corva-devserver and corva-test-window" >&2; exit 1; }
done
[ "$(id -u)" = 0 ] || { echo "run as root (the compositor runs as uid 65534)" >&2; exit 1; }
AS=(setpriv --reuid=65534 --regid=65534 --clear-groups --)

# shellcheck source=../../tests/harness/fixtures.sh
. "$ROOT/tests/harness/fixtures.sh"
WORK=$(mktemp -d /tmp/corva-wayland-titles-XXXXXX)
chmod 755 "$WORK"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  "$ROOT/tests/harness/compositor.sh" stop "$WORK/wl" >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

if [ "$KIND" = gnome ]; then
  # Installed for the user before the shell starts, as after a login; the agent enables it.
  mkdir -p "$WORK/wl/home/.local/share/gnome-shell/extensions"
  cp -r "$BUILD"/gnome-shell/extensions/* "$WORK/wl/home/.local/share/gnome-shell/extensions/"
  chown -R 65534:65534 "$WORK/wl"
fi
"$ROOT/tests/harness/compositor.sh" start "$KIND" "$WORK/wl" >/dev/null
# shellcheck disable=SC1091
. "$WORK/wl/env"

# shellcheck source=signed_in_home.sh
. "$ROOT/tools/bench/signed_in_home.sh"
chown -R 65534:65534 "$HOME_DIR"

# The window reads "title TEXT" lines from a FIFO this script keeps open.
mkfifo -m 666 "$WORK/window.in"
"${AS[@]}" env QT_QPA_PLATFORM=wayland "$WINDOW" --app-id org.corva.Editor --title "start" \
  <"$WORK/window.in" >"$WORK/window.out" 2>&1 &
pids+=($!)
exec 7>"$WORK/window.in"
for _ in $(seq 100); do grep -q shown "$WORK/window.out" && break; sleep 0.1; done
grep -q shown "$WORK/window.out" || { echo "the test window did not show" >&2; exit 1; }

corva_home_exec "$HOME_DIR" "${AS[@]}" env XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" \
  QT_QPA_PLATFORM=wayland LANGUAGE=en DBUS_SYSTEM_BUS_ADDRESS="unix:path=$WORK/no-system-bus" \
  "$AGENT" >"$WORK/agent.out" 2>&1 &
AGENT_PID=$!
pids+=("$AGENT_PID")
for _ in $(seq 100); do grep -q "CorvaAgent iniciado" "$WORK/agent.out" && break; sleep 0.1; done
grep -q "CorvaAgent iniciado" "$WORK/agent.out" || { cat "$WORK/agent.out" >&2; exit 1; }
sleep 5  # past start-up: first upload, identity, the compositor's first report

# "TID CPU_NS SWITCHES" for each thread: one that ends during the period must not take its
# share out of the sum, nor one that starts add what it had before.
threads() {
  for t in /proc/"$AGENT_PID"/task/*; do
    awk -v tid="${t##*/}" -v ns="$(cut -d' ' -f1 "$t/schedstat" 2>/dev/null)" \
      '/^(voluntary|nonvoluntary)_ctxt_switches/ { n += $2 }
       END { if (n != "" && ns != "") print tid, ns, n }' "$t/status" 2>/dev/null
  done
}
t0=$(date +%s.%N)
s0=$(threads)
if [ "$RATE" -gt 0 ]; then
  /usr/bin/python3 - "$RATE" "$SECONDS_TO_RUN" >&7 <<'PY'
import sys, time
rate, secs = float(sys.argv[1]), float(sys.argv[2])
end = time.monotonic() + secs
i = 0
while time.monotonic() < end:
    i += 1
    print(f"title building {i % 100} %", flush=True)
    time.sleep(1 / rate)
PY
else
  sleep "$SECONDS_TO_RUN"
fi
t1=$(date +%s.%N)
s1=$(threads)
kill -0 "$AGENT_PID" 2>/dev/null || { echo "the agent exited" >&2; cat "$WORK/agent.out" >&2; exit 1; }

awk -v t0="$t0" -v t1="$t1" -v kind="$KIND" -v rate="$RATE" '
  NR == FNR { ns[$1] = $2; sw[$1] = $3; next }
  { cpu += $2 - ($1 in ns ? ns[$1] : 0); woke += $3 - ($1 in sw ? sw[$1] : 0) }
  END {
    dt = t1 - t0
    printf "%s, %s titles a second, %.0f s: %.0f us CPU an observation, %.0f wake-ups a minute\n",
      kind, rate, dt, cpu / 1000 / (dt / 3), woke / dt * 60
  }' <(echo "$s0") <(echo "$s1")
