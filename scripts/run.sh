#!/usr/bin/env bash
# Builds the page and the program (release build, no test parts) when their
# sources changed since the last build, and starts it. A second launch that
# only hands a file or link to the running window starts at once.
set -euo pipefail
cd "$(dirname "$0")/.."
app=build-app/src/host/zudoze
sources=(src web config icons cmake plugins index.html package.json package-lock.json CMakeLists.txt vite.config.ts
  tsconfig.json)
changed() {
  [ -x "$app" ] || return 0
  local existing=()
  for s in "${sources[@]}"; do [ -e "$s" ] && existing+=("$s"); done
  [ -n "$(find "${existing[@]}" -newer "$app" -print -quit 2>/dev/null)" ]
}
if changed; then
  bash scripts/setup.sh
  source scripts/lib/node.sh
  npm run build --silent
  cmake -S . -B build-app -G Ninja -DCMAKE_BUILD_TYPE=Release -DZUDOZE_BUILD_TESTS=OFF >/dev/null
  ninja -C build-app zudoze
  # The link may leave the program older than a page file written during the build.
  touch "$app"
fi
exec "./$app" "$@"
