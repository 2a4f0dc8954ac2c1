#!/usr/bin/env bash
# A headless Wayland compositor for tests and manual runs, as an ordinary user:
#
#   tests/harness/compositor.sh start sway|kwin|gnome DIR [UID]   (as root; UID 65534)
#   . DIR/env                                  # WAYLAND_DISPLAY, XDG_RUNTIME_DIR, buses, ...
#   setpriv --reuid=UID --regid=UID --clear-groups -- some-wayland-client
#   tests/harness/compositor.sh stop DIR
#
# DIR/rt is the user's XDG_RUNTIME_DIR; its session bus (and GNOME's system bus) accept root
# too, so a test running as root reaches the compositor's services. Each part is waited for
# until it really answers. DIR/pids lists the process groups started, stopped last first.
# The C++ fixture TestCompositor does the same from a Qt Test binary.
set -euo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

log() { printf 'compositor: %s\n' "$*" >&2; }

wait_until() { # seconds command...
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

start() {
  local kind=$1 dir=$2 uid=${3:-65534}
  case $kind in sway | kwin | gnome) ;; *) log "unknown compositor $kind"; exit 64 ;; esac
  [ "$(id -u)" = 0 ] || { log "start as root (the compositor runs as uid $uid)"; exit 1; }
  mkdir -p "$dir/rt" "$dir/home" "$dir/logs"
  dir=$(cd "$dir" && pwd)
  chmod 755 "$dir"
  chown "$uid:$uid" "$dir/rt" "$dir/home" "$dir/logs"
  chmod 700 "$dir/rt"
  : >"$dir/pids"
  local as=(setpriv "--reuid=$uid" "--regid=$uid" --clear-groups --)
  local base=(env -i "PATH=/usr/local/bin:/usr/bin:/bin" "HOME=$dir/home" "XDG_RUNTIME_DIR=$dir/rt"
    "XDG_CONFIG_HOME=$dir/home/.config" "XDG_DATA_HOME=$dir/home/.local/share"
    "XDG_CACHE_HOME=$dir/home/.cache" "XDG_SESSION_TYPE=wayland" "LANG=C.UTF-8"
    "DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/rt/bus" NO_AT_BRIDGE=1)

  bus() { # socket
    sed "s|@SOCKET@|$1|" "$HERE/wayland/bus.conf.in" >"$1.conf"
    chmod 644 "$1.conf"
    setsid "${as[@]}" dbus-daemon --config-file="$1.conf" --nofork --nopidfile \
      >>"$dir/logs/dbus.log" 2>&1 </dev/null &
    echo $! >>"$dir/pids"
    wait_until 10 dbus-send --bus="unix:path=$1" --print-reply --dest=org.freedesktop.DBus \
      / org.freedesktop.DBus.GetId || { log "bus $1 does not answer"; exit 1; }
  }
  bus "$dir/rt/bus"

  local envline="export XDG_RUNTIME_DIR=$dir/rt DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/rt/bus"
  envline+=" XDG_SESSION_TYPE=wayland"
  case $kind in
    sway)
      # sway refuses root; the headless backend with the pixman renderer needs no GPU. sway
      # takes its IPC socket from SWAYSOCK, so the path is known before it starts.
      setsid "${as[@]}" "${base[@]}" SWAYSOCK="$dir/rt/sway.sock" WLR_BACKENDS=headless \
        WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 XDG_CURRENT_DESKTOP=sway \
        WAYLAND_DISPLAY= sway -c "$HERE/wayland/sway.conf" >"$dir/logs/sway.log" 2>&1 </dev/null &
      echo $! >>"$dir/pids"
      wait_until 20 env SWAYSOCK="$dir/rt/sway.sock" swaymsg -t get_outputs ||
        { log "sway does not answer (see $dir/logs/sway.log)"; exit 1; }
      envline+=" XDG_CURRENT_DESKTOP=sway WAYLAND_DISPLAY=wayland-1 SWAYSOCK=$dir/rt/sway.sock" ;;
    kwin)
      # The installed kwin_wayland carries a file capability that an ordinary user cannot
      # exec here; a plain copy has none.
      cp /usr/bin/kwin_wayland "$dir/kwin_wayland"
      chmod 755 "$dir/kwin_wayland"
      setsid "${as[@]}" "${base[@]}" XDG_CURRENT_DESKTOP=KDE "$dir/kwin_wayland" --virtual \
        --socket wl-kwin --width 1280 --height 800 >"$dir/logs/kwin.log" 2>&1 </dev/null &
      echo $! >>"$dir/pids"
      wait_until 30 dbus-send --bus="unix:path=$dir/rt/bus" --print-reply --dest=org.kde.KWin \
        /Scripting org.freedesktop.DBus.Peer.Ping ||
        { log "KWin does not answer (see $dir/logs/kwin.log)"; exit 1; }
      envline+=" XDG_CURRENT_DESKTOP=KDE WAYLAND_DISPLAY=wl-kwin" ;;
    gnome)
      # GNOME Shell asks the system bus at start (login manager, power); a private one will do.
      bus "$dir/rt/sysbus"
      setsid "${as[@]}" "${base[@]}" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/rt/sysbus" \
        XDG_CURRENT_DESKTOP=GNOME XDG_DATA_DIRS="$HERE/wayland/gnome-data:/usr/local/share:/usr/share" \
        GSETTINGS_BACKEND=memory gnome-shell --headless --wayland --mode=corva-test \
        --virtual-monitor 1280x800 --wayland-display wl-gs >"$dir/logs/gnome-shell.log" 2>&1 </dev/null &
      echo $! >>"$dir/pids"
      wait_until 40 dbus-send --bus="unix:path=$dir/rt/bus" --print-reply \
        --dest=org.gnome.Mutter.IdleMonitor /org/gnome/Mutter/IdleMonitor/Core \
        org.gnome.Mutter.IdleMonitor.GetIdletime ||
        { log "GNOME Shell does not answer (see $dir/logs/gnome-shell.log)"; exit 1; }
      envline+=" XDG_CURRENT_DESKTOP=GNOME WAYLAND_DISPLAY=wl-gs"
      envline+=" DBUS_SYSTEM_BUS_ADDRESS=unix:path=$dir/rt/sysbus" ;;
  esac
  echo "$envline" >"$dir/env"
  echo "started $kind as uid $uid: . $dir/env"
}

stop() {
  local dir=$1 p
  [ -f "$dir/pids" ] || exit 0
  # Every part was started under setsid: its pid names its process group.
  for p in $(tac "$dir/pids"); do kill -TERM -- "-$p" 2>/dev/null || true; done
  for _ in $(seq 30); do
    local alive=0
    for p in $(cat "$dir/pids"); do kill -0 -- "-$p" 2>/dev/null && alive=1; done
    [ $alive = 0 ] && break
    sleep 0.1
  done
  for p in $(tac "$dir/pids"); do kill -KILL -- "-$p" 2>/dev/null || true; done
  rm -f "$dir/pids"
}

case ${1:-} in
  start) shift; [ $# -ge 2 ] || { log "usage: $0 start sway|kwin|gnome DIR [UID]"; exit 64; }; start "$@" ;;
  stop) [ $# -eq 2 ] || { log "usage: $0 stop DIR"; exit 64; }; stop "$2" ;;
  *) log "usage: $0 start sway|kwin|gnome DIR [UID] | stop DIR"; exit 64 ;;
esac
