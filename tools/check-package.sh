#!/usr/bin/env bash
# Builds the Debian packages in a scratch build (build/package, prefix /usr) and checks what
# they hold and depend on. Extra arguments go to the configure step, e.g.
#   tools/check-package.sh -DCORVA_DEFAULT_SERVER_URL=https://corvane.example.org
# Prints the packages' paths and contents; exit status 1 when something expected is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${CORVA_PACKAGE_BUILD:-build/package}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCORVA_BUILD_TESTS=OFF -DCORVA_BUILD_BENCHMARKS=OFF "$@" >/dev/null
cmake --build "$build" --target corva-agent
rm -f "$build"/corva-agent*.deb
(cd "$build" && cpack -G DEB >/dev/null)

main=$(ls "$build"/corva-agent_*.deb)
auto=$(ls "$build"/corva-agent-autostart_*.deb)
fail=0
expect() { # deb listing-file pattern what
  if grep -Eq "$2" "$1"; then
    printf '  ok   %s\n' "$3"
  else
    printf '  MISSING %s\n' "$3"
    fail=1
  fi
}
list() { dpkg-deb -c "$1" | awk '{ print $6 }' >"$2"; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

list "$main" "$tmp/main"
dpkg-deb -f "$main" Depends Recommends >"$tmp/main.ctl"
echo "== $main"
cat "$tmp/main"
sed 's/^/   /' "$tmp/main.ctl"
expect "$tmp/main" '^\./usr/bin/corva-agent$' "program"
expect "$tmp/main" '^\./usr/lib/.*corva-agent/libcorva_views\.so$' "views module (QML)"
expect "$tmp/main" '^\./usr/share/applications/tech\.veldmark\.corvane\.agent\.desktop$' "desktop entry"
expect "$tmp/main" '^\./usr/share/icons/hicolor/.*/apps/tech\.veldmark\.corvane\.agent\.(svg|png)$' "icon"
expect "$tmp/main" '^\./usr/share/polkit-1/actions/tech\.veldmark\.corvane\.agent\.policy$' "polkit action"
expect "$tmp/main" '^\./usr/share/corva-agent/help/.+\.html$' "help page"
expect "$tmp/main" '^\./usr/share/man/man1/corva-agent\.1\.gz$' "manual page"
expect "$tmp/main" '^\./usr/share/doc/corva-agent/examples/defaults\.json$' "example of the defaults file"
expect "$tmp/main.ctl" 'libqt6core6' "shared-library dependencies (shlibdeps)"
expect "$tmp/main.ctl" 'qml6-module-qtquick-shapes' "QML module dependencies"
if grep -q '^\./etc/' "$tmp/main"; then
  echo "  WRONG: the program package installs under /etc"
  fail=1
fi

list "$auto" "$tmp/auto"
dpkg-deb -f "$auto" Depends Architecture >"$tmp/auto.ctl"
echo "== $auto"
cat "$tmp/auto"
sed 's/^/   /' "$tmp/auto.ctl"
expect "$tmp/auto" '^\./etc/xdg/autostart/tech\.veldmark\.corvane\.agent\.desktop$' "system-wide autostart entry"
expect "$tmp/auto.ctl" '^Depends: corva-agent \(= ' "depends on the program package"
dpkg-deb --fsys-tarfile "$auto" | tar -xO ./etc/xdg/autostart/tech.veldmark.corvane.agent.desktop \
  >"$tmp/autostart.desktop"
expect "$tmp/autostart.desktop" '^Exec=/usr/bin/corva-agent$' "autostart runs the installed program"

if command -v desktop-file-validate >/dev/null; then
  dpkg-deb --fsys-tarfile "$main" |
    tar -xO ./usr/share/applications/tech.veldmark.corvane.agent.desktop >"$tmp/app.desktop"
  if desktop-file-validate "$tmp/app.desktop" && desktop-file-validate "$tmp/autostart.desktop"; then
    echo "  ok   desktop entries validate"
  else
    fail=1
  fi
fi

[ "$fail" = 0 ] && echo "check-package: both packages complete" || echo "check-package: FAILED" >&2
exit "$fail"
