#!/usr/bin/env bash
# Installs, from Debian 12's packages, everything needed to build, test and run the agent.
# Safe to run again: apt skips what is already there. Runs as root or through sudo.
set -euo pipefail
SUDO=
[ "$(id -u)" = 0 ] || SUDO=sudo

build=(
  g++ cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools           # Core, Gui, Widgets, Network, DBus, Test
  qt6-declarative-dev                       # Qml, Quick, QuickTest
  qt6-declarative-dev-tools                 # the QML module tools: qmltyperegistrar, qmllint
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools linguist-qt6   # lrelease/lupdate
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-controls
  qml6-module-qtquick-templates qml6-module-qtquick-layouts qml6-module-qtquick-shapes
  qml6-module-qtqml-workerscript qml6-module-qttest qml6-module-qtquick-dialogs
  qml6-module-qtqml qml6-module-qtqml-models   # their qmldirs let the import scanner follow QtQml
  qt6-declarative-dev-tools                 # qmlimportscanner: the package's QML dependencies
  qt6-qpa-plugins
  libsqlite3-dev sqlite3                    # session store; sqlite3 CLI for tests
  libssl-dev openssl                        # PBKDF2 (libcrypto); test certificates
  libxcb1-dev libxcb-res0-dev libxcb-screensaver0-dev libxcb-xtest0-dev
  libbenchmark-dev                          # Google Benchmark
  clang-format
  clang libclang-rt-14-dev                  # fuzz preset: libFuzzer, sanitizers (fuzz/run.sh)
  valgrind strace dpkg-dev   # callgrind and syscalls in tools/bench/report.sh; shlibdeps for cpack
  lintian desktop-file-utils                # tools/check-package.sh
  libwayland-dev wayland-protocols plasma-wayland-protocols   # idle notification (wayland-scanner)
)
desktop=(
  xvfb xauth dbus-daemon openbox tint2 xfce4-panel xfconf
  x11-utils xdotool wmctrl xterm imagemagick
  python3 python3-xlib python3-dbus python3-gi
  polkitd pkexec util-linux mount procps
  fonts-dejavu-core
  qt6ct                                     # the dark trial's Qt platform theme (used only when asked for)
  sway kwin-wayland gnome-shell weston foot qt6-wayland   # headless Wayland compositors, clients
)
need=()
for p in "${build[@]}" "${desktop[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
