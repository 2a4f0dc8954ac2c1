#!/bin/sh
# Runs a test with a fresh home of its own: with-home.sh <folder> <test> [args...]
# Empties <folder>, makes HOME and the XDG data, config, cache and state folders inside it and
# then becomes the test (same process, so CTest's time-out reaches it). The folder stays after
# the run for a look at what the test left.
set -eu
dir=$1
shift
rm -rf "$dir"
mkdir -p "$dir/home" "$dir/data" "$dir/config" "$dir/cache" "$dir/state"
export HOME="$dir/home" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" \
       XDG_CACHE_HOME="$dir/cache" XDG_STATE_HOME="$dir/state"
exec "$@"
