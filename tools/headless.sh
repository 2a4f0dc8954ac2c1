# shellcheck shell=bash
# The throw-away headless desktop of tools/trial.sh and tools/run.sh; sourced, not run.
#   a desktop (tests/harness: Xvfb, a private bus, openbox, a tray host), the development
#   server with a demo account and the organisation's passcode, and the agent with a home of
#   its own in a temporary folder. Nothing of the user's own desktop or home is read or written;
#   everything runs on 127.0.0.1.
#
# Needs ROOT (the source tree) and build (folder with corva-agent and corva-devserver).
# headless_begin sets work (the temporary folder) and stops everything started here, and
# removes the folder, when the script exits. Then, in order:
#   headless_desktop TRAY [THEME]  DISPLAY and the bus of the new desktop (THEME: light | dark)
#   headless_server            url, email, password, passcode
#   headless_home              home, and agent_env (the agent's environment, for env(1))
#   headless_qt_theme THEME    dark: the agent's Qt follows a dark platform theme (qt6ct)
#   headless_agent [LANG]      agent (its pid); its log is $work/agent.log
# headless_spawn LOG CMD...    starts a program that stops with the rest, its output in LOG
#                              (its pid in last_pid, and a line in $work/pids)
# headless_popover             X Y W H of the agent's popover, once it is the active window
# headless_lightness PNG WxH+X+Y  lightness (0-255) of the commonest colour in that part of PNG
# headless_side LIGHTNESS      light or dark, as the agent tells its palette's window colour

# shellcheck source=../tests/harness/fixtures.sh
. "$ROOT/tests/harness/fixtures.sh"

headless_say() { printf '%s: %s\n' "${HEADLESS_NAME:-headless}" "$*" >&2; }
headless_die() { headless_say "FAILED: $*"; exit 1; }

agent_bin=$build/CorvaAgent/shell/corva-agent
server_bin=$build/tools/devserver/corva-devserver

# Builds the two programs when they are missing (installing what the build needs first).
headless_build() {
  if [ ! -x "$agent_bin" ] || [ ! -x "$server_bin" ]; then
    headless_say "building corva-agent and corva-devserver in $build"
    bash "$ROOT/tools/install-deps.sh"
    cmake -S "$ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" --target corva-agent corva-devserver
  fi
}

headless_pids=()
headless_cleanup() {
  local p
  for p in "${headless_pids[@]}"; do
    { kill -KILL "$p" && wait "$p"; } 2>/dev/null || true
  done
  RIG_DIR=$work/rig bash "$ROOT/tests/harness/desktop.sh" stop >/dev/null 2>&1 || true
  rm -rf "$work"
}

headless_begin() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/corva-${HEADLESS_NAME:-headless}-XXXXXX")
  trap headless_cleanup EXIT
}

# Each program started is also written to $work/pids as "NAME PID STARTTIME" (the start time
# from /proc, so that a pid reused by another process is not taken for it).
headless_record() {
  headless_pids+=("$2")
  printf '%s %s %s\n' "$1" "$2" "$(sed 's/.*) //' "/proc/$2/stat" | cut -d' ' -f20)" >>"$work/pids"
}

headless_spawn() {
  local log=$1 name=$1 a
  shift
  name=$1
  if [ "$name" = env ]; then
    for a in "${@:2}"; do
      case $a in *=*) ;; *) name=$a; break ;; esac
    done
  fi
  "$@" >"$log" 2>&1 &
  last_pid=$!
  headless_record "${name##*/}" "$last_pid"
}

headless_desktop() {
  eval "$(RIG_DIR=$work/rig RIG_TRAY=$1 RIG_THEME=${2:-light} \
    bash "$ROOT/tests/harness/desktop.sh" start)"
  headless_say "desktop on $DISPLAY"
}

headless_server() {
  email=demo@corvane.example password=demo-pass passcode=2468
  corva_devserver_start "$server_bin" "$work" "$email" "$password" "$passcode" "Demo User" \
    10000 --control || headless_die "the server did not start"
  headless_record "${server_bin##*/}" "$CORVA_DEVSERVER_PID"
  url=$CORVA_DEVSERVER_URL
  headless_say "server at $url"
}

# A home for the agent that knows only the server's address (and, given one, the API key).
headless_home() {
  home=$work/home
  corva_home_make "$home"
  mkdir -m 700 "$home/data/CorvaAgent"
  if [ -n "${1:-}" ]; then
    printf '{\n    "server_url": "%s",\n    "api_key": "%s"\n}\n' "$url" "$1" \
      >"$home/data/CorvaAgent/config.json"
  else
    printf '{\n    "server_url": "%s"\n}\n' "$url" >"$home/data/CorvaAgent/config.json"
  fi
  chmod 600 "$home/data/CorvaAgent/config.json"
  corva_home_env "$home"
  agent_env=("${CORVA_HOME_ENV[@]}" QT_QPA_PLATFORM=xcb)
}

# A dark Qt, as a user of a desktop without its own Qt theme gets one: the qt6ct platform theme
# with one of its shipped dark colour schemes and the Fusion style, configured in the agent's
# temporary home and asked for in its environment alone. Light is Qt's own look: nothing to do.
# The fonts are the ones Qt takes without a platform theme (qt6ct's own default is larger), so
# that the two looks differ in their colours alone.
headless_qt_theme() {
  [ "$1" = dark ] || return 0
  local scheme=/usr/share/qt6ct/colors/darker.conf
  [ -r "$scheme" ] || headless_die "no qt6ct for a dark Qt (apt-get install qt6ct)"
  mkdir -p "$home/config/qt6ct"
  cat >"$home/config/qt6ct/qt6ct.conf" <<EOF
[Appearance]
custom_palette=true
color_scheme_path=$scheme
style=Fusion
standard_dialogs=default

[Fonts]
general="Sans Serif,9,-1,5,50,0,0,0,0,0"
fixed="Monospace,9,-1,5,50,0,0,0,0,0"
EOF
  agent_env+=(QT_QPA_PLATFORMTHEME=qt6ct)
}

headless_agent() {
  headless_spawn "$work/agent.log" env "${agent_env[@]}" LANGUAGE="${1:-en}" "$agent_bin"
  agent=$last_pid
  local _
  for _ in $(seq 200); do grep -q 'CorvaAgent iniciado' "$work/agent.log" && break; sleep 0.05; done
  grep -q 'CorvaAgent iniciado' "$work/agent.log" ||
    headless_die "the agent did not start: $(cat "$work/agent.log")"
  headless_say "agent running (pid $agent)"
}

headless_popover() {
  local id
  for _ in $(seq 300); do  # the first opening loads the QML views: slow in sanitizer builds
    id=$(xdotool getactivewindow 2>/dev/null || true)
    if [ -n "$id" ] && [ "$(xdotool getwindowpid "$id" 2>/dev/null)" = "$agent" ]; then
      eval "$(xdotool getwindowgeometry --shell "$id")"
      echo "$X $Y $WIDTH $HEIGHT"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# headless_menu TRIES: clicks the tray icon at the panel's right end (xfce4-panel along the
# bottom, SCREEN_WIDTH and SCREEN_HEIGHT set) and prints the id of the menu the agent then
# draws; fails when none shows within TRIES tenths of a second.
headless_menu() {
  local id menu=
  xdotool mousemove $((SCREEN_WIDTH - 17)) $((SCREEN_HEIGHT - 15)) click 1
  for _ in $(seq "$1"); do
    for id in $(xdotool search --onlyvisible --pid "$agent" 2>/dev/null); do menu=$id; done
    [ -n "$menu" ] && { echo "$menu"; return 0; }
    sleep 0.1
  done
  return 1
}

headless_lightness() {
  local rgb
  rgb=$(convert "$1" -crop "$2" +repage -format %c histogram:info: | sort -rn | head -n 1 |
    sed 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/')
  # HSL lightness as Qt's QColor::lightness() computes it: the mean of the largest and
  # smallest channel.
  awk -v c="$rgb" 'BEGIN { split(c, v, " "); mx = v[1]; mn = v[1]
    for (i = 2; i <= 3; i++) { if (v[i] > mx) mx = v[i]; if (v[i] < mn) mn = v[i] }
    print int((mx + mn) / 2) }'
}

headless_side() {
  if [ "$1" -lt 128 ]; then echo dark; else echo light; fi
}
