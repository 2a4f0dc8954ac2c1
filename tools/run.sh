#!/usr/bin/env bash
# Installs what is missing, builds and runs the agent on this desktop.
#
# On a machine without a desktop (neither DISPLAY nor WAYLAND_DISPLAY set) it runs the agent on
# a throw-away headless desktop instead, with the development server and a demo account (the
# trial's set-up, tools/headless.sh), a few windows to observe, and prints every minute what
# `corva-agent today` shows, until Ctrl-C, which stops everything it started.
#
# Settings: CORVA_BUILD (a build folder with corva-agent and corva-devserver, used as it is;
# default: build/default, brought up to date), RUN_LANG (en | pt, default en; headless only).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

if [ -z "${CORVA_BUILD:-}" ]; then
  bash tools/install-deps.sh
  cmake --preset default >/dev/null
  cmake --build --preset default --target corva-agent corva-devserver
fi
build=${CORVA_BUILD:-$ROOT/build/default}

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/CorvaAgent/shell/corva-agent" "$@"
fi

HEADLESS_NAME=run
# shellcheck source=tools/headless.sh
. "$ROOT/tools/headless.sh"
headless_say "no desktop here (neither DISPLAY nor WAYLAND_DISPLAY is set): running the agent on" \
  "a throw-away headless desktop with the development server and a demo account; Ctrl-C stops it"
headless_build
headless_begin
trap 'exit 130' INT TERM

headless_desktop tint2
headless_server
# The demo account signs this computer in, as the settings would.
key=$(/usr/bin/python3 "$ROOT/tools/bench/enroll.py" "$url" "$email" "$password" \
  "RUN-$(hostname)-$$" "$(hostname) (headless)") || headless_die "could not enroll with $url"
headless_home "$key"

# Something to observe: an image editor and a browser take turns in front.
headless_spawn /dev/null xterm -name gimp -class Gimp -T "poster.xcf" -e sleep 100000
headless_spawn /dev/null xterm -name firefox -class Firefox -T "News - Mozilla Firefox" -e sleep 100000
editor=$(timeout 15 xdotool search --sync --onlyvisible --classname gimp | head -n 1) ||
  headless_die "the windows did not appear"
browser=$(timeout 15 xdotool search --sync --onlyvisible --classname firefox | head -n 1) ||
  headless_die "the windows did not appear"
xdotool windowactivate --sync "$editor" >/dev/null 2>&1 || true

headless_agent "${RUN_LANG:-en}"
headless_say "the agent's log: $work/agent.log; what it records, every minute:"

summary() {
  printf '\n==== %s ====\n' "$(date '+%H:%M:%S')"
  env "${agent_env[@]}" LANGUAGE="${RUN_LANG:-en}" "$agent_bin" today || true
  env "${agent_env[@]}" LANGUAGE="${RUN_LANG:-en}" "$agent_bin" status || true
}

# The first look soon after the start, then once a minute; the windows swap every half minute.
wait_for() { sleep "$1" & wait $!; }
wait_for 10
front=$editor
while :; do
  summary
  for _ in 1 2; do
    wait_for 25
    if [ "$front" = "$editor" ]; then front=$browser; else front=$editor; fi
    xdotool windowactivate --sync "$front" >/dev/null 2>&1 || true
    wait_for 5
  done
done
