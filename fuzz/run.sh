#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, ASan + UBSan) and runs every fuzz target, or the
# ones named, for SECONDS each (default 15), starting from the committed seeds in
# fuzz/corpus/<target>/ and the dictionary fuzz/<target>.dict where there is one. New inputs
# go to build/fuzz/corpus/<target>/ and any crash to build/fuzz/artifacts/, so the committed
# seeds never change by themselves.
#
#   fuzz/run.sh 15                      # CI: every target, 15 s each
#   fuzz/run.sh 3600 fuzz_config        # a long run by hand
#   FUZZ_JOBS=4 fuzz/run.sh 600         # several processes per target (libFuzzer -fork)
#
# Exit status 0 when no target found a crash, a leak, a time-out or exhausted its memory.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-15}
shift || true

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

bin=build/fuzz/fuzz
if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(find "$bin" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x -printf '%f\n' | sort)
fi
[ ${#targets[@]} -gt 0 ] || { echo "fuzz/run.sh: no fuzz targets built" >&2; exit 1; }

mkdir -p build/fuzz/artifacts
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
failed=()
for t in "${targets[@]}"; do
  work=build/fuzz/corpus/$t
  seeds=fuzz/corpus/${t#fuzz_}
  mkdir -p "$work"
  args=("-max_total_time=$secs" -timeout=10 -rss_limit_mb=2048 -max_len=65536
        -print_final_stats=1 "-artifact_prefix=build/fuzz/artifacts/$t-")
  [ -n "${FUZZ_JOBS:-}" ] && args+=("-fork=$FUZZ_JOBS")
  [ -f "fuzz/${t#fuzz_}.dict" ] && args+=("-dict=fuzz/${t#fuzz_}.dict")
  dirs=("$work")
  [ -d "$seeds" ] && dirs+=("$seeds")
  echo "== $t ($secs s)"
  if "$bin/$t" "${args[@]}" "${dirs[@]}" >"build/fuzz/$t.log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "build/fuzz/$t.log" | tail -2 || true
  else
    failed+=("$t")
    tail -40 "build/fuzz/$t.log"
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz/run.sh: FAILED: ${failed[*]} (inputs in build/fuzz/artifacts/, logs in build/fuzz/)" >&2
  exit 1
fi
echo "fuzz/run.sh: ${#targets[@]} targets, no findings"
