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
# The program's target builds the views module it loads, too.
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
expect "$tmp/main" '^\./usr/share/applications/tech\.veldmark\.corvane\.agent\.desktop$' "desktop entry"
expect "$tmp/main" '^\./usr/share/icons/hicolor/.*/apps/tech\.veldmark\.corvane\.agent\.(svg|png)$' "icon"
expect "$tmp/main" '^\./usr/share/polkit-1/actions/tech\.veldmark\.corvane\.agent\.policy$' "polkit action"
expect "$tmp/main" '^\./usr/share/corva-agent/help/.+\.html$' "help page"
expect "$tmp/main" '^\./usr/share/corva-agent/kwin/corva-focus\.js$' "KWin script"
expect "$tmp/main" '^\./usr/share/gnome-shell/extensions/corva-focus@corvane\.veldmark\.tech/extension\.js$' "GNOME Shell extension, GNOME 43-44"
expect "$tmp/main" '^\./usr/share/gnome-shell/extensions/corva-focus-esm@corvane\.veldmark\.tech/metadata\.json$' "GNOME Shell extension, GNOME 45 and later"
expect "$tmp/main.ctl" '^Recommends:.*gnome-shell-extension-appindicator' "recommends the tray icon extension for GNOME"
expect "$tmp/main" '^\./usr/share/man/man1/corva-agent\.1\.gz$' "manual page"
expect "$tmp/main" '^\./usr/share/doc/corva-agent/examples/defaults\.json$' "example of the defaults file"
expect "$tmp/main.ctl" 'libqt6core6' "shared-library dependencies (shlibdeps)"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
expect "$tmp/main" "^\./usr/lib/$multiarch/corva-agent/libcorva_views\.so\$" "views module"
# The program does not link Qt Quick; only the views module does, so its libraries come from
# the module's own dependencies.
expect "$tmp/main.ctl" 'libqt6quick6' "Qt Quick, from the views module (shlibdeps)"
expect "$tmp/main" '^\./usr/share/man/man1/corva-agent\.1\.gz$' "manual page"
expect "$tmp/main" '^\./etc/xdg/autostart/tech\.veldmark\.corvane\.agent-firstrun\.desktop$' \
  "first-login autostart entry"
# Under /etc only the first-login entry: the organisation's entry, which the agent treats as
# "started for every user", belongs to the other package.
if grep '^\./etc/.*[^/]$' "$tmp/main" | grep -vq 'agent-firstrun\.desktop$'; then
  echo "  WRONG: the program package installs other files under /etc"
  fail=1
fi
# Every QML module the views import is pulled in by the package's own Depends.
if bash tools/qml-deps.sh check CorvaAgent/settings/qml "$(dpkg-deb -f "$main" Depends)"; then
  echo "  ok   QML module dependencies"
else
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

for deb in "$main" "$auto"; do
  dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles >"$tmp/conffiles" 2>/dev/null || :
  dpkg-deb -c "$deb" | awk '{ print $6 }' | sed -n 's|^\./etc/\(.*[^/]\)$|/etc/\1|p' |
    while read -r f; do
      grep -qx "$f" "$tmp/conffiles" || { echo "  WRONG: $f is not a conffile"; exit 1; }
    done || fail=1
done

# Debian's own checks; errors fail, warnings and pedantic notes are shown.
if command -v lintian >/dev/null; then
  rc=0
  lintian --pedantic --info --fail-on error "$main" "$auto" >"$tmp/lintian" 2>&1 || rc=$?
  sed 's/^/   /' "$tmp/lintian"
  if [ "$rc" != 0 ] || grep -q '^E: ' "$tmp/lintian"; then
    echo "  lintian: errors, or it could not run (status $rc)" >&2
    fail=1
  else
    echo "  ok   lintian: no errors"
  fi
else
  echo "  lintian missing (tools/install-deps.sh installs it)" >&2
  fail=1
fi

[ "$fail" = 0 ] && echo "check-package: both packages complete" || echo "check-package: FAILED" >&2
exit "$fail"
