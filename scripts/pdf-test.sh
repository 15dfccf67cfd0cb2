#!/usr/bin/env bash
# Native PDF export with the real web view under a virtual display and a
# private session bus. Builds the test program when a build folder is given
# (default: build), runs it, and ends with the RESULT line.
#   scripts/pdf-test.sh [build-folder]
set -u
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
case "$build" in /*) ;; *) build="$here/$build" ;; esac

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DZUDOZE_BUILD_HOST=ON >/dev/null || {
    echo "configure failed"; echo "RESULT pdf: 0 passed, 1 failed"; exit 1; }
fi
if ! ninja -C "$build" -j3 pdf_export_test >/tmp/pdf-test-build.$$ 2>&1; then
  tail -n 30 /tmp/pdf-test-build.$$
  rm -f /tmp/pdf-test-build.$$
  echo "RESULT pdf: 0 passed, 1 failed"
  exit 1
fi
rm -f /tmp/pdf-test-build.$$

for tool in xvfb-run dbus-run-session pdftotext pdfinfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "missing tool: $tool"
    echo "RESULT pdf: 0 passed, 1 failed"
    exit 1
  fi
done

log="$(mktemp)"
# Exported files join GTK's recent-files list: keep that out of the tester's home.
data_home="$(mktemp -d)"
export XDG_DATA_HOME="$data_home"
export GSK_RENDERER="${GSK_RENDERER:-cairo}"
export LIBGL_ALWAYS_SOFTWARE=1
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- "$build/tests/pdf/pdf_export_test" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}

passed=$(grep -c '^PASS ' "$log")
failed=$(grep -c '^FAIL ' "$log")
rm -f "$log"
rm -rf "$data_home"
if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
  echo "the test program ended with status $status"
  failed=1
fi
echo "RESULT pdf: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
