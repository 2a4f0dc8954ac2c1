#!/usr/bin/env bash
# A complete trial of the agent on a throw-away headless desktop, on a fresh machine:
#   a desktop (Xvfb, openbox, xfce4-panel as tray host), the development server with a demo
#   account and passcode, the agent with a temporary home; signs the agent in through its own
#   settings popover (opened from the tray menu, the e-mail and password typed in), works in a
#   few windows, locks the screen, waits for the agent's upload and prints what the server
#   received. Screenshots of the desktop with the open popover go to OUTDIR.
#
#   tools/trial.sh [OUTDIR]          (default: ./trial-out)
#   tools/trial.sh --check OUTDIR    also fail unless the server got every state produced
#
# Settings: CORVA_BUILD (build folder with corva-agent and corva-devserver; default
# build/default, built when missing), TRIAL_LANG (en | pt, default en), TRIAL_THEME (light |
# dark, default light: a dark desktop, the panel dark through GTK's dark preference and Qt
# programs through the qt6ct platform theme with a dark colour scheme).
# Everything runs on 127.0.0.1 and in a temporary folder; nothing of the user's own desktop or
# home is read or written. Takes about 75 s (the agent uploads once a minute).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
check=0
if [ "${1:-}" = --check ]; then
  check=1
  shift
fi
out=$(mkdir -p "${1:-trial-out}" && cd "${1:-trial-out}" && pwd)
build=${CORVA_BUILD:-$ROOT/build/default}
lang=${TRIAL_LANG:-en}
theme=${TRIAL_THEME:-light}
case $theme in light | dark) ;; *) echo "trial: TRIAL_THEME is light or dark" >&2; exit 64 ;; esac
PY=/usr/bin/python3
say() { printf 'trial: %s\n' "$*" >&2; }
die() { say "FAILED: $*"; exit 1; }

HEADLESS_NAME=trial
# shellcheck source=tools/headless.sh
. "$ROOT/tools/headless.sh"
headless_build
headless_begin

# 1. The desktop.
headless_desktop xfce4-panel "$theme"

# 2. The server, with one account and the organisation's passcode.
headless_server

# 3. The agent, with a home of its own that knows only the server's address.
headless_home
headless_qt_theme "$theme"
headless_agent "$lang"
started=$SECONDS

# Centre lines of the tall grey bands (the text fields) in one pixel column of a screenshot:
# light grey on a light popover, dark grey on a dark one.
fields() { # png x top height
  convert "$1" -crop "1x$4+$2+$3" txt:- | awk -F'[(),:]' -v top="$3" '
    BEGIN { start = -1 }
    NR == 1 { next }
    { y = $2; r = $4; g = $5; b = $6
      if (NR == 4) { br = r; bg = g; bb = b }  # the background, inside the 1 px edge
      if (NR < 4) next
      mx = r; if (g > mx) mx = g; if (b > mx) mx = b
      mn = r; if (g < mn) mn = g; if (b < mn) mn = b
      side = (br + bg + bb > 384) ? mn > 150 : mx < 100
      grey = ((r-br)^2 + (g-bg)^2 + (b-bb)^2 > 30 && mx - mn < 20 && side)
      if (grey) { if (start < 0) start = y }
      else { if (start >= 0 && y - start >= 24) print top + int((start + y) / 2); start = -1 } }'
}
settings_label=Settings
[ "$lang" = pt ] && settings_label=Ajustes

# 4. Sign in through the popover: tray menu > Settings, type e-mail and password, Return.
$PY "$ROOT/tests/e2e/sni_menu.py" wait 15 >/dev/null || die "no tray icon registered"
for _ in $(seq 50); do
  $PY "$ROOT/tests/e2e/sni_menu.py" list 2>/dev/null | grep -q "	$settings_label" && break
  sleep 0.2
done
$PY "$ROOT/tests/e2e/sni_menu.py" click "$settings_label" >/dev/null
read -r px py pw ph < <(headless_popover) || die "the settings popover did not open"
gate_geometry="${pw}x${ph}+$px+$py"
sleep 0.5
import -window root "$work/gate.png"
# The popover follows the desktop's look.
lightness=$(headless_lightness "$work/gate.png" "$gate_geometry")
[ "$(headless_side "$lightness")" = "$theme" ] ||
  die "the popover is not $theme (background lightness $lightness)"
say "the popover is $theme (background lightness $lightness)"
mapfile -t ys < <(fields "$work/gate.png" $((px + pw - 40)) "$py" "$ph")
[ ${#ys[@]} -ge 2 ] || die "could not find the e-mail and password fields"
cp "$work/gate.png" "$out/1-sign-in-gate.png"
xdotool mousemove $((px + pw / 2)) "${ys[0]}" click 1
xdotool type --delay 15 "$email"
xdotool mousemove $((px + pw / 2)) "${ys[1]}" click 1
xdotool type --delay 15 "$password"
xdotool key Return
for _ in $(seq 100); do grep -q '"api_key": "..*"' "$home/data/CorvaAgent/config.json" && break; sleep 0.1; done
grep -q '"api_key": "..*"' "$home/data/CorvaAgent/config.json" || die "sign-in did not enroll the agent"
sleep 1
import -window root "$out/2-signed-in.png"
say "signed in and enrolled"

# 5. Work: a few windows whose applications the classifier knows, titles that change, a lock.
# The image editor's title changes only when the trial says so, after it is in front: on a busy
# machine windows map late, and a title that changed on its own timer would be missed.
fifo=$work/editor-title
mkfifo "$fifo"
headless_spawn /dev/null xterm -name gimp -class Gimp -T "poster.xcf" -e sh -c \
  'exec 3<>"$0"; while read -r t <&3; do printf "\033]0;%s\007" "$t"; done' "$fifo"
headless_spawn /dev/null xterm -name thunderbird -class Thunderbird -T "Inbox - Thunderbird" -e sleep 600
headless_spawn /dev/null xterm -name firefox -class Firefox -T "News - Mozilla Firefox" -e sleep 600
# All three mapped first (a window that maps later would take the focus); then they are
# addressed by id, so a title change cannot make one unfindable.
# A search fails outright (BadWindow) when a window goes away while it looks, as windows do
# while they map: it is made again until one is found or 15 s have passed.
wid() {
  local id='' end=$((SECONDS + 15))
  while [ -z "$id" ] && [ $SECONDS -lt $end ]; do
    id=$(xdotool search --onlyvisible --classname "$1" 2>/dev/null | head -n 1) || true
    [ -n "$id" ] || sleep 0.2
  done
  echo "$id"
}
editor=$(wid gimp)
mail=$(wid thunderbird)
browser=$(wid firefox)
[ -n "$editor" ] && [ -n "$mail" ] && [ -n "$browser" ] || die "the work windows did not appear"
activate() { xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true; }
retitle() { printf '%s\n' "$1" >"$fifo"; }
activate "$editor"
sleep 4
retitle "poster.xcf — 6000 × 4000"  # the same session once the size is cleaned off
sleep 4
retitle "flyer.xcf"
sleep 5
activate "$mail"
sleep 7
activate "$browser"
sleep 7
xprop -root -f _SCREENSAVER_STATUS 32a -set _SCREENSAVER_STATUS LOCK
sleep 8
xprop -root -remove _SCREENSAVER_STATUS
retitle "cover.xcf"
activate "$editor"
sleep 4
say "windows and lock done; waiting for the agent's upload"

# 6. Wait for the upload that follows (the agent uploads at start and every 60 s; a slow,
# e.g. sanitizer, build may finish the work above after the first minute and need the second).
states() { sqlite3 "file:$work/server.sqlite?mode=ro" 'SELECT DISTINCT state FROM sessions;' 2>/dev/null | sort | tr '\n' ' '; }
want="communication locked offtask working "
while [ "$(states)" != "$want" ] && [ $((SECONDS - started)) -lt 150 ]; do sleep 1; done

# 7. The popover once more, now behind the organisation's passcode.
$PY "$ROOT/tests/e2e/sni_menu.py" click "$settings_label" >/dev/null
prompt=$(timeout 20 xdotool search --sync --onlyvisible --name '^(Corvane password|Senha do Corvane)$' 2>/dev/null | head -n 1 || true)
[ -n "$prompt" ] && xdotool windowactivate --sync "$prompt" >/dev/null 2>&1
sleep 0.3
xdotool type --delay 15 "$passcode"
xdotool key Return
headless_popover >/dev/null || say "the popover did not open after the passcode"
sleep 1
import -window root "$out/3-settings-after-upload.png"

# 8. What a person sees, cut out of the desktop: the popover on each tab, the tray icon and its
# menu (the README's pictures).
if read -r px py pw ph < <(headless_popover); then
  convert "$out/3-settings-after-upload.png" -crop "${pw}x${ph}+$px+$py" +repage \
    "$out/popover-connection.png"
  convert "$out/1-sign-in-gate.png" -crop "$gate_geometry" +repage "$out/popover-gate.png"
  # The tab buttons' centres, 44 px down: Status and About in either language.
  for tab in status:160 about:240; do
    xdotool mousemove $((px + ${tab#*:})) $((py + 44)) click 1
    sleep 0.7
    read -r px py pw ph < <(headless_popover) || break
    import -window root "$work/tab.png"
    convert "$work/tab.png" -crop "${pw}x${ph}+$px+$py" +repage "$out/popover-${tab%%:*}.png"
  done
fi
xdotool key Escape
sleep 0.5
eval "$(xdotool getdisplaygeometry --shell | sed 's/^/SCREEN_/')"
# xfce4-panel along the bottom, the tray at its right end.
import -window root "$work/desk.png"
convert "$work/desk.png" -crop "120x30+$((SCREEN_WIDTH - 120))+$((SCREEN_HEIGHT - 30))" +repage \
  "$out/tray.png"
# A click on the icon opens the menu, drawn by the agent.
if menu=$(headless_menu 30); then
  sleep 0.3
  eval "$(xdotool getwindowgeometry --shell "$menu")"
  import -window root "$work/menu.png"
  convert "$work/menu.png" -crop "$((SCREEN_WIDTH - X))x$((SCREEN_HEIGHT - Y))+$X+$Y" +repage \
    "$out/menu.png"
  xdotool key Escape
fi

{
  echo "What the server received (sessions per state and application):"
  sqlite3 -header -column "file:$work/server.sqlite?mode=ro" \
    "SELECT state, bundle_id, app_name, count(*) AS sessions, sum(samples) AS samples,
            round(sum(end - start)) AS seconds
     FROM sessions GROUP BY state, bundle_id ORDER BY state, bundle_id;"
  echo
  echo "Window titles received:"
  sqlite3 "file:$work/server.sqlite?mode=ro" \
    "SELECT DISTINCT '  ' || state || '  ' || bundle_id || '  ' || quote(window_title) FROM sessions ORDER BY 1;"
  echo
  echo "Agent log:"
  sed 's/^/  /' "$work/agent.log"
} | tee "$out/summary.txt"
cp "$work/agent.log" "$work/server.log" "$out/"
say "screenshots and summary in $out"

if [ "$check" = 1 ]; then
  got=$(states)
  [ "$got" = "$want" ] || die "the server has states '$got', expected '$want'"
  q() { sqlite3 "file:$work/server.sqlite?mode=ro" "$1"; }
  [ "$(q "SELECT count(*) FROM sessions WHERE state='working' AND lower(bundle_id) LIKE '%gimp%';")" -ge 2 ] ||
    die "no working sessions of the image editor (titles change, so there are several)"
  [ "$(q "SELECT count(*) FROM sessions WHERE state='communication' AND lower(bundle_id) LIKE '%thunderbird%';")" -ge 1 ] ||
    die "no communication session of the mail program"
  [ "$(q "SELECT count(*) FROM sessions WHERE state='offtask' AND lower(bundle_id) LIKE '%firefox%';")" -ge 1 ] ||
    die "no offtask session of the browser"
  [ "$(q "SELECT count(*) FROM sessions WHERE state='locked' AND lower(bundle_id) LIKE '%firefox%';")" -ge 1 ] ||
    die "no locked session while the browser was in front"
  [ "$(q "SELECT count(*) FROM sessions WHERE window_title LIKE '%6000%';")" = 0 ] ||
    die "a title reached the server with its image size"
  kill -0 "$agent" || die "the agent is gone"
  say "check passed"
fi
