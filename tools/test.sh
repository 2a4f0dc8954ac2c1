#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite.
#   tools/test.sh            the normal build (preset "default")
#   tools/test.sh asan       the AddressSanitizer + UndefinedBehaviorSanitizer build
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
bash tools/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
# The Portuguese texts are current with the sources (once is enough: the sanitizer build has
# the same sources).
[ "$preset" != default ] || bash tools/check-translations.sh
# The settings views pass qmllint with their typed module "Corva" (a warning fails the build).
[ "$preset" != default ] || cmake --build --preset "$preset" --target corva_settings_qmllint
# The folders keep their layers (README, "Layout").
[ "$preset" != default ] || /usr/bin/python3 tools/check-layers.py
# Each desktop test brings its own X server, bus and window manager: eight at once is plenty.
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
# The end-to-end tests drive a real desktop, server and agent; on an overloaded machine one can
# lose a race with its own time-outs, so a failed test gets one more run (twice failed fails).
ctest --preset "$preset" -j "$jobs" --repeat until-pass:2
