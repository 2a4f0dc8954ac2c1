#!/usr/bin/env bash
# Runs the Wayland backend tests against the compositors of Debian 13 (sway 1.10, KWin 6,
# GNOME Shell 48) as well as Debian 12's. A Debian 13 root is made once with debootstrap (from
# the archive this machine's apt uses) and its compositors installed in it; the tests, built
# here as usual, start those compositors under chroot with this system's /tmp bound in, so the
# sockets and buses are the same files on both sides.
#
#   tools/check-newer-desktops.sh [ROOT]     as root; ROOT defaults to /var/tmp/corva-debian13
#
# Settings (environment): CORVA_BUILD (the build folder, build/default), CORVA_TESTS (the CTest
# regular expression of the backend tests). Prints each test's result and the compositors'
# versions; exits non-zero when a test failed.
set -euo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ROOT=${1:-/var/tmp/corva-debian13}
BUILD=${CORVA_BUILD:-$HERE/build/default}
TESTS=${CORVA_TESTS:-'^(tst_testcompositor|tst_sway_probes|tst_wayland_idle|tst_sway_e2e)$'}
SUITE=trixie
PACKAGES='sway kwin-wayland gnome-shell xwayland xterm dbus-daemon util-linux fonts-dejavu-core'

log() { printf 'check-newer-desktops: %s\n' "$*" >&2; }
[ "$(id -u)" = 0 ] || { log "run as root (debootstrap, chroot, mounts)"; exit 1; }
[ -d "$BUILD" ] || { log "no build in $BUILD (cmake --preset default && cmake --build --preset default)"; exit 1; }
command -v debootstrap >/dev/null || apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends debootstrap

# The archive apt already uses here, so that nothing new is reached.
mirror() {
  local uri
  uri=$(grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2}' |
    grep -v -- '-security' | head -n 1)
  [ -n "$uri" ] || uri=$(awk '$1 == "deb" && $0 !~ /security/ {print $2; exit}' /etc/apt/sources.list 2>/dev/null)
  [ -n "$uri" ] || { log "no Debian archive in this machine's apt sources"; exit 1; }
  printf '%s\n' "$uri"
}

if [ ! -f "$ROOT/.corva-base" ]; then
  log "making a Debian 13 root in $ROOT (once; a few minutes)"
  # A run that was killed may have left this system's folders bound inside: never delete those.
  if grep -q " $ROOT/" /proc/mounts; then
    log "$ROOT still has folders mounted inside; unmount them first"
    exit 1
  fi
  rm -rf "$ROOT"
  mkdir -p "$ROOT"
  debootstrap --variant=minbase "$SUITE" "$ROOT" "$(mirror)" >"$ROOT.log" 2>&1 ||
    { log "debootstrap failed; see $ROOT.log"; exit 1; }
  # Nothing installed in the root starts a service.
  printf '#!/bin/sh\nexit 101\n' >"$ROOT/usr/sbin/policy-rc.d"
  chmod 755 "$ROOT/usr/sbin/policy-rc.d"
  touch "$ROOT/.corva-base"
fi

MOUNTS=()
cleanup() {
  local i
  for ((i = ${#MOUNTS[@]} - 1; i >= 0; i--)); do umount -l "${MOUNTS[$i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
bind() { # host path, bound at the same path inside the root
  mkdir -p "$ROOT$1"
  mount --rbind "$1" "$ROOT$1"
  mount --make-rslave "$ROOT$1"
  MOUNTS+=("$ROOT$1")
}
bind /proc
bind /sys
bind /dev
bind /tmp

if [ ! -f "$ROOT/.corva-complete" ]; then
  log "installing Debian 13's compositors in $ROOT"
  chroot "$ROOT" apt-get update -qq >>"$ROOT.log" 2>&1
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive chroot "$ROOT" apt-get install -y -qq --no-install-recommends \
    $PACKAGES >>"$ROOT.log" 2>&1 || { log "installing failed; see $ROOT.log"; exit 1; }
  touch "$ROOT/.corva-complete"
fi

for c in sway kwin_wayland gnome-shell; do
  printf '%-14s %s\n' "$c" "$(chroot "$ROOT" "$c" --version 2>/dev/null | head -n 1 || echo '?')"
done

export CORVA_COMPOSITOR_ROOT=$ROOT
ctest --test-dir "$BUILD" -R "$TESTS" -j2 --output-on-failure
