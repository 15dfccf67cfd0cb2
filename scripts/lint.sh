#!/usr/bin/env bash
# Formatting and lint checks: clang-format on the native sources and tests,
# the one door native code opens files through, ESLint on the page and its
# browser tests, and the page's type check.
# Exits non-zero on any finding.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/node.sh

status=0
mapfile -t native < <(git ls-files 'src/*.cpp' 'src/*.h' 'src/*.hpp' 'tests/*.cpp' 'tests/*.h' 'tests/*.hpp' 'plugins/*.cpp' 'plugins/*.h' 'bench/*.cpp')
if ((${#native[@]})); then
  clang-format --dry-run -Werror "${native[@]}" || status=1
fi
# Native code opens files only through `open_fd` (common/fs.h) and the Env
# behind it, so a test can see or refuse what a service opens: the system
# call itself is made in env.cpp alone. The host's code counts as native code
# too.
file_door=(src/common/env.cpp)
exclude=()
for f in "${file_door[@]}"; do exclude+=(":(exclude)$f"); done
if git grep -nE '(^|[^A-Za-z0-9_>])::open(at)?[[:space:]]*\(' -- 'src/*.cpp' 'src/*.h' 'src/*.hpp' "${exclude[@]}"; then
  echo "lint: open files through open_fd/open_fd_at (common/fs.h), not ::open/::openat" >&2
  status=1
fi
npx eslint web e2e || status=1
# Neither Vite nor Vitest checks types; this keeps the page type-clean.
npx tsc --noEmit -p . || status=1
exit "$status"
