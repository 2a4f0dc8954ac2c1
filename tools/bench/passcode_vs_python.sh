#!/bin/sh
# Our passcode check at 600000 iterations beside Python's hashlib.pbkdf2_hmac on the same input,
# measured in one run on this machine.
# Usage: tools/bench/passcode_vs_python.sh [build-dir]   (default: build/default)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build/default}
bench=$build/tools/bench/bench_passcode
[ -x "$bench" ] || { echo "no $bench: build the target bench_passcode first" >&2; exit 1; }
py=/usr/bin/python3

ours=$("$bench" --benchmark_filter='BM_Confere/600000/1$' --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null |
       "$py" -c 'import json,sys
d=json.load(sys.stdin)
b=[x for x in d["benchmarks"] if x.get("aggregate_name")=="median"][0]
assert b["time_unit"]=="ms"
print(b["real_time"])')

theirs=$("$py" - <<'PY'
import hashlib, timeit
salt = bytes.fromhex("8f1c2e5a7b3d9e0f11223344556677aa")
f = lambda: hashlib.pbkdf2_hmac("sha256", "correct horse".encode(), salt, 600000, 32)
runs = sorted(timeit.repeat(f, number=1, repeat=5))
print(runs[len(runs) // 2] * 1000)
PY
)

"$py" - "$ours" "$theirs" <<'PY'
import sys
ours, theirs = float(sys.argv[1]), float(sys.argv[2])
print("PBKDF2-HMAC-SHA-256, 600000 iterations, 32-byte key (median of 5)")
print(f"  Passcode::confere       {ours:8.1f} ms")
print(f"  python hashlib          {theirs:8.1f} ms")
print(f"  ratio ours/python       {ours / theirs:8.2f}")
PY
