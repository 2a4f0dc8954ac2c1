#!/usr/bin/env bash
# The Debian packages the agent's QML views need at run time, found from the views themselves:
# Qt's import scanner lists every module they import (and what those modules import in turn),
# and dpkg says which installed package ships each module's qmldir. Needs no network.
#
#   tools/qml-deps.sh packages QML_DIR            one package per line
#   tools/qml-deps.sh check QML_DIR "DEPENDS"     fails unless every module's package is in
#                                                 DEPENDS (a Depends field) or what it pulls in
set -euo pipefail
mode=${1:?packages or check}
qml_dir=${2:?folder of the QML views}
scanner=${QMLIMPORTSCANNER:-/usr/lib/qt6/libexec/qmlimportscanner}
qml_root=$(/usr/lib/qt6/bin/qtpaths6 --query QT_INSTALL_QML 2>/dev/null ||
  echo /usr/lib/x86_64-linux-gnu/qt6/qml)

# "name path" of every imported module; the agent's own module (registered in C++) has none.
modules=$("$scanner" -rootPath "$qml_dir" -importPath "$qml_root" 2>/dev/null |
  /usr/bin/python3 -c '
import json, sys
for m in json.load(sys.stdin):
    if m.get("type") == "module" and m.get("name") != "Corva":
        print(m["name"], m.get("path", "-"))')
[ -n "$modules" ] || { echo "qml-deps: the scanner found no modules in $qml_dir" >&2; exit 1; }

owners=""
while read -r name path; do
  if [ "$path" = - ] || [ ! -f "$path/qmldir" ]; then
    echo "qml-deps: module $name is not installed on this machine" >&2
    exit 1
  fi
  owner=$(dpkg -S "$path/qmldir" 2>/dev/null | head -n1 | cut -d: -f1)
  [ -n "$owner" ] || { echo "qml-deps: no package ships $path/qmldir" >&2; exit 1; }
  owners+="$owner $name"$'\n'
done <<<"$modules"

case $mode in
  packages)
    printf '%s' "$owners" | cut -d' ' -f1 | sort -u
    ;;
  check)
    depends=${3:?the Depends field}
    # The package names of the field, without versions and with every alternative.
    direct=$(printf '%s' "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/:any//; s/ //g' |
      grep -v '^$' | sort -u)
    # Everything those pull in on this system, through Depends and PreDepends only.
    closure=$( (
      printf '%s\n' "$direct"
      apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
        --no-breaks --no-replaces --no-enhances $direct 2>/dev/null |
        sed -n 's/^ *\(Pre\)\?Depends: <\?\([^ >]*\)>\?.*/\2/p'
    ) | sed 's/:any$//; s/:amd64$//' | sort -u)
    fail=0
    while read -r owner name; do
      [ -n "$owner" ] || continue
      if grep -qx "$owner" <<<"$closure"; then
        printf '  ok   %-22s %s\n' "$name" "$owner"
      else
        printf '  MISSING %-19s %s (not in Depends, nor pulled in by it)\n' "$name" "$owner"
        fail=1
      fi
    done <<<"$owners"
    exit "$fail"
    ;;
  *)
    echo "usage: $0 packages|check QML_DIR [DEPENDS]" >&2
    exit 64
    ;;
esac
