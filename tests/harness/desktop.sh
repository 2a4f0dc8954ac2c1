#!/usr/bin/env bash
# A scripted headless X11 desktop for the agent's tests and for manual runs:
# Xvfb on a free display, a private D-Bus session bus, openbox and a tray host.
#
#   eval "$(tests/harness/desktop.sh start)"   # exports DISPLAY, DBUS_SESSION_BUS_ADDRESS,
#                                              # XDG_RUNTIME_DIR, RIG_DIR
#   tests/harness/desktop.sh stop
#
# Settings: RIG_DIR (state folder, one per desktop), RIG_TRAY (none | tint2 | sni |
# xfce4-panel, default tint2), RIG_THEME (light | dark, default light), RIG_SCREEN
# (1280x800x24), RIG_DISPLAY (force a display number), RIG_TIMEOUT (seconds per part, 15).
# See desktop-start.sh for details.
set -euo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case ${1:-} in
  start) exec "$HERE/desktop-start.sh" ;;
  stop) exec "$HERE/desktop-stop.sh" ;;
  *) echo "usage: $0 start|stop" >&2; exit 64 ;;
esac
