#!/usr/bin/env bash
# Checks that the Portuguese texts are current: lupdate (the update_translations target) finds
# every text of the sources in its .ts file and no other, and every text has its translation.
# Leaves the updated files in place, so that a failure is fixed by translating and committing.
#   tools/check-translations.sh [preset]     (default: "default"; the preset must be configured)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
ts_dir=CorvaAgent/i18n/pt
before=$(mktemp -d)
trap 'rm -rf "$before"' EXIT
cp "$ts_dir"/*.ts "$before"/
cmake --build --preset "$preset" --target update_translations >/dev/null
status=0
for ts in "$ts_dir"/*.ts; do
  if ! diff -u "$before/$(basename "$ts")" "$ts"; then
    echo "check-translations: $ts was not current with the sources" >&2
    status=1
  fi
  if grep -n 'type="unfinished"' "$ts" >&2; then
    echo "check-translations: $ts has texts without their Portuguese" >&2
    status=1
  fi
done
[ "$status" -ne 0 ] || echo "check-translations: every .ts file is current and translated"
exit "$status"
