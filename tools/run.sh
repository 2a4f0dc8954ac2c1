#!/usr/bin/env bash
# Installs what is missing, builds and runs the agent on this desktop.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target corva-agent
exec build/default/CorvaAgent/shell/corva-agent "$@"
