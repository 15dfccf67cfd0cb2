#!/usr/bin/env bash
# The native unit tests once more with a sanitizer, in a build tree of their
# own that holds the test programs only (no window, no page):
#   bash scripts/sanitizers.sh asan   AddressSanitizer + UndefinedBehaviorSanitizer, every unit test
#   bash scripts/sanitizers.sh tsan   ThreadSanitizer, the suites that run work on several threads
# Ends with "RESULT <asan|tsan>: N passed, N failed" for the test command.
# JOBS sets the build's parallelism (default: every core).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
kind=${1:?asan or tsan}
jobs=${JOBS:-$(nproc)}

# Left out of both: the keyring test needs a daemon of its own (its own script
# runs it); the resident-memory bounds mean nothing beside a sanitizer's
# shadow memory; the gzip bomb and the 2 GiB copies only cost time here.
skip='^SecretService$|InBoundedMemory|UnpacksPastTheLimit'
# The randomised sync model plays a few scenarios, not its full count.
export ZUDOZE_SYNC_MODEL_SCENARIOS=${ZUDOZE_SYNC_MODEL_SCENARIOS:-4}

case "$kind" in
  asan)
    flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    targets="common_tests commands_tests app_tests workspace_tests backup_tests sync_tests crypto_tests
             platform_tests google_tests drive_tests host_tests"
    select=(-E "$skip")
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0"
    ;;
  tsan)
    flags="-fsanitize=thread"
    # The folder and Drive sync runs, the backup's compression and hashing
    # threads, and the helper that spreads work over threads.
    targets="sync_tests backup_tests drive_tests common_tests"
    select=()  # read from the built programs below
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/sanitizers/tsan.supp"
    ;;
  *)
    echo "unknown sanitizer $kind" >&2
    exit 2
    ;;
esac

tree="$root/build-$kind"
# -O1 keeps the stacks readable and the run fast enough; Debug so assert() stays in.
if ! cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZUDOZE_BUILD_TESTS=ON -DZUDOZE_BUILD_HOST=OFF \
  "-DCMAKE_C_FLAGS=-O1 $flags" "-DCMAKE_CXX_FLAGS=-O1 $flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=$flags" "-DCMAKE_SHARED_LINKER_FLAGS=$flags" >/dev/null ||
  ! ninja -C "$tree" -j "$jobs" $targets; then
  echo "RESULT $kind: 0 passed, 1 failed"
  exit 1
fi

if [ "$kind" = tsan ]; then
  # Every suite of the three threaded programs, and of the common helpers
  # those that spread work over threads or run jobs.
  suites() { "$tree/tests/$1" --gtest_list_tests | grep -E '^[^ ].*\.$' | sed 's/\.$//'; }
  list=$( (suites sync_tests; suites backup_tests; suites drive_tests; suites common_tests | grep -E 'Spread|Threads|TaskGroup|Env') |
    paste -sd'|')
  select=(-R "^($list)\\." -E "$skip")
fi

log=$(mktemp)
ctest --test-dir "$tree" -j "$jobs" --output-on-failure --timeout 600 "${select[@]}" 2>&1 | tee "$log"
# ctest's own summary, as the test command reads the main run's.
if summary=$(grep -Eo '[0-9]+ tests? failed out of [0-9]+' "$log" | tail -1) && [ -n "$summary" ]; then
  failed=$(echo "$summary" | awk '{print $1}')
  all=$(echo "$summary" | awk '{print $NF}')
  rm -f "$log"
  echo "RESULT $kind: $((all - failed)) passed, $failed failed"
  [ "$failed" -eq 0 ]
else
  rm -f "$log"
  echo "RESULT $kind: 0 passed, 1 failed"
  exit 1
fi
