#!/usr/bin/env bash
# compositor.sh from a shell: sway starts as the ordinary user, its env file names a socket
# that answers, a client as that user shows a window, and stop leaves nothing running.
set -euo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WINDOW=$1
DIR=$(mktemp -d /tmp/corva-wl-script-XXXXXX)
trap '"$HERE/compositor.sh" stop "$DIR"; rm -rf "$DIR"' EXIT
trap 'exit 1' INT TERM
"$HERE/compositor.sh" start sway "$DIR" >/dev/null
# shellcheck disable=SC1091
. "$DIR/env"
swaymsg -t get_version >/dev/null
[ "$(stat -c %u "$DIR/rt")" = 65534 ]
[ "$(stat -c %u "/proc/$(tail -n 1 "$DIR/pids")")" = 65534 ]
# The window's input stays open until the end (its end of input closes the window).
mkfifo "$DIR/in"
exec 3<>"$DIR/in"
setpriv --reuid=65534 --regid=65534 --clear-groups -- env HOME="$DIR/home" QT_QPA_PLATFORM=wayland \
  "$WINDOW" --app-id org.corva.Script --title "from a shell" <"$DIR/in" >"$DIR/window.out" 2>&1 3>&- &
window=$!
for _ in $(seq 100); do
  swaymsg -t get_tree | grep -q '"app_id": "org.corva.Script"' && break
  sleep 0.1
done
swaymsg -t get_tree | grep -q '"name": "from a shell"'
echo "title renamed" >&3
for _ in $(seq 100); do
  swaymsg -t get_tree | grep -q '"name": "renamed"' && break
  sleep 0.1
done
swaymsg -t get_tree | grep -q '"name": "renamed"'
exec 3>&-
wait "$window"
pids=$(cat "$DIR/pids")
"$HERE/compositor.sh" stop "$DIR"
for p in $pids; do ! kill -0 "$p" 2>/dev/null; done
echo "compositor.sh: ok"
