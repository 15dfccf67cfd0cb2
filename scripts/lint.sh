#!/usr/bin/env bash
# Formatting and lint checks: clang-format on the native sources and tests,
# ESLint on the page and its browser tests, and the page's type check.
# Exits non-zero on any finding.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/node.sh

status=0
mapfile -t native < <(git ls-files 'src/*.cpp' 'src/*.h' 'src/*.hpp' 'tests/*.cpp' 'tests/*.h' 'tests/*.hpp' 'plugins/*.cpp' 'plugins/*.h' 'bench/*.cpp')
if ((${#native[@]})); then
  clang-format --dry-run -Werror "${native[@]}" || status=1
fi
npx eslint web e2e || status=1
# Neither Vite nor Vitest checks types; this keeps the page type-clean.
npx tsc --noEmit -p . || status=1
exit "$status"
