#!/usr/bin/env bash
# The trial's desktop in either look (tools/headless.sh): on a light desktop the panel, the
# agent's settings popover and its tray menu are light; on a dark one (GTK's dark preference,
# Qt through the qt6ct platform theme) all three are dark, so that the agent takes its dark
# colours from a real platform theme as a user's would.
#   desktop_theme.sh light|dark BUILD_DIR
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
theme=$1
build=$2
PY=/usr/bin/python3
HEADLESS_NAME=theme-$theme
# shellcheck source=tools/headless.sh
. "$ROOT/tools/headless.sh"
[ -x "$agent_bin" ] && [ -x "$server_bin" ] || headless_die "no corva-agent or corva-devserver in $build"
headless_begin
fails=0
expect() { # WHAT LIGHTNESS
  if [ "$(headless_side "$2")" = "$theme" ]; then
    headless_say "$1: $theme (lightness $2)"
  else
    headless_say "FAILED: $1 is not $theme (lightness $2)"
    fails=$((fails + 1))
  fi
}

headless_desktop xfce4-panel "$theme"
headless_server
headless_home
headless_qt_theme "$theme"
headless_agent en
eval "$(xdotool getdisplaygeometry --shell | sed 's/^/SCREEN_/')"

# The panel: a strip of its empty middle.
import -window root "$work/desk.png"
expect "the panel" "$(headless_lightness "$work/desk.png" "200x20+$((SCREEN_WIDTH / 2 - 100))+$((SCREEN_HEIGHT - 25))")"

# The popover, opened from the menu as a person would.
$PY "$ROOT/tests/e2e/sni_menu.py" wait 15 >/dev/null || headless_die "no tray icon registered"
for _ in $(seq 50); do
  $PY "$ROOT/tests/e2e/sni_menu.py" list 2>/dev/null | grep -q '	Settings' && break
  sleep 0.2
done
$PY "$ROOT/tests/e2e/sni_menu.py" click Settings >/dev/null
read -r px py pw ph < <(headless_popover) || headless_die "the settings popover did not open"
sleep 0.5
import -window root "$work/popover.png"
expect "the popover" "$(headless_lightness "$work/popover.png" "${pw}x${ph}+$px+$py")"
xdotool key Escape
sleep 0.5

# The menu, drawn by the agent when the icon at the panel's right end is clicked.
menu=$(headless_menu 50) || headless_die "the menu did not open"
sleep 0.3
eval "$(xdotool getwindowgeometry --shell "$menu")"
import -window root "$work/menu.png"
expect "the menu" "$(headless_lightness "$work/menu.png" "${WIDTH}x${HEIGHT}+$X+$Y")"
xdotool key Escape

[ "$fails" = 0 ] || headless_die "$fails of 3 parts are not $theme"
headless_say "panel, popover and menu are $theme"
