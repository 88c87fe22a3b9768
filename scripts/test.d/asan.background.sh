#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The unit tests once more, built with AddressSanitizer and UndefinedBehaviorSanitizer in a
# build directory of their own (QUORVEL_ASAN_BUILD_DIR, default build-asan). Only the unit
# tests and what they link are built. Every report is fatal; leak reports from Qt's own image
# caches are suppressed by name (tests/lsan.supp), which needs full stack unwinding through
# the uninstrumented Qt libraries.
set -uo pipefail

src=${QUORVEL_SOURCE_DIR:?}
asan_build=${QUORVEL_ASAN_BUILD_DIR:-build-asan}
case "$asan_build" in /*) ;; *) asan_build=$src/$asan_build ;; esac
jobs=${QUORVEL_TEST_JOBS:-$(nproc)}
logs=${QUORVEL_LOG_DIR:-$asan_build/logs}
. "$src/scripts/steps.sh"

step "unit tests under AddressSanitizer and UndefinedBehaviorSanitizer ($asan_build)"
quiet "$logs/asan-configure.log" cmake -S "$src" -B "$asan_build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_API_BASE=http://127.0.0.1:47631/v1 \
  -DQUORVEL_BUILD_TESTS=ON -DQUORVEL_ASAN=ON -DQUORVEL_UBSAN=ON || exit 1
build_with_progress "$logs/asan-build.log" "$asan_build" -j "$jobs" --target unit_tests || exit 1
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:fast_unwind_on_malloc=0 \
LSAN_OPTIONS=suppressions=$src/tests/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest_run "$logs/asan-unit-tests.log" --test-dir "$asan_build" -L unit -j "$jobs" \
    --output-on-failure
status=$?
# The summary as "==> " lines, which is what a background step's report shows.
sed -n '/tests passed, /p' "$logs/asan-unit-tests.log" | sed 's/^/==> /'
[ $status -ne 0 ] && echo "==> its whole output is in $logs/asan-unit-tests.log"
exit $status
