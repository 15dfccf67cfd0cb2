#!/usr/bin/env bash
# Builds the page and the program (release build, no test parts) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
npm run build --silent
cmake -S . -B build-app -G Ninja -DCMAKE_BUILD_TYPE=Release -DZUDOZE_BUILD_TESTS=OFF >/dev/null
ninja -C build-app zudoze
exec ./build-app/src/host/zudoze "$@"
