#!/usr/bin/env bash
# Builds everything and runs every test: native (ctest), page logic (Vitest),
# page flows in Chromium (Playwright, against the test bridge), the fuzz
# smoke, the PDF export and the window smoke test under Xvfb. Ends with one
# line "N passed, N failed, N skipped" over all runners (tests that passed
# only on a retry are counted on the line before it, as flaky).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/setup.sh || exit 1
source scripts/lib/node.sh

results="$root/build/results"
rm -rf "$results"
mkdir -p "$results"
jobs=$(nproc)
# The test build, the release package's build and the sanitizer trees compile
# the same sources: a compiler cache keyed on paths relative to the checkout
# lets a later run (or another clone) reuse the objects.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
fi

step() { echo; echo "==== $*"; }

step "page build"
npm run build --silent || { echo "RESULT page-build: 0 passed, 1 failed" > "$results/page-build.txt"; }

step "lint (clang-format, ESLint)"
if bash scripts/lint.sh; then echo "RESULT lint: 1 passed, 0 failed" > "$results/lint.txt"
else echo "RESULT lint: 0 passed, 1 failed" > "$results/lint.txt"; fi

step "native build"
cmake -S . -B build -G Ninja -DZUDOZE_BUILD_TESTS=ON -DZUDOZE_BUILD_HOST=ON -DZUDOZE_SMOKE_HOOKS=ON >/dev/null &&
  ninja -C build -j "$jobs"
build_ok=$?
if [ $build_ok -ne 0 ]; then
  echo "RESULT native-build: 0 passed, 1 failed" > "$results/native-build.txt"
else
  step "native tests (ctest)"
  ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600 2>&1 | tee "$results/ctest.log"
  # The unit tests once more: all under AddressSanitizer + UBSan, the threaded
  # suites under ThreadSanitizer, each in a test-only tree of its own.
  for kind in asan tsan; do
    step "native tests under $kind"
    JOBS="$jobs" bash scripts/sanitizers.sh "$kind" 2>&1 | tee "$results/sanitizer-$kind.log"
  done
fi

step "page logic (vitest)"
npx vitest run --reporter=default --reporter=json --outputFile="$results/vitest.json"

if [ $build_ok -eq 0 ]; then
  step "page flows (playwright)"
  npx playwright test
  cp build/e2e-results.json "$results/playwright.json" 2>/dev/null

  # Each feature that only the real window shows has a scripts/window-*.sh of its own.
  for s in scripts/smoke.sh scripts/window-*.sh scripts/pdf-test.sh scripts/fuzz-smoke.sh scripts/package-test.sh \
    scripts/setup-node18-check.sh; do
    [ -x "$s" ] || [ -f "$s" ] || continue
    step "$s"
    bash "$s" 2>&1 | tee "$results/$(basename "$s" .sh).log"
  done
fi

echo
node scripts/summarize.mjs "$results"
