#!/bin/bash
# Runs a test with a fresh home of its own: with-home.sh <folder> <test> [args...]
# Empties <folder>, makes HOME and the XDG folders inside it (fixtures.sh) and then becomes the
# test (same process, so CTest's time-out reaches it). The folder stays after the run for a
# look at what the test left.
set -eu
. "$(dirname "$0")/fixtures.sh"
dir=$1
shift
corva_home_make "$dir"
corva_home_exec "$dir" "$@"
