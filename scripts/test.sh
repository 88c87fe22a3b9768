#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The test command: installs what is missing, checks the C++ formatting against
# .clang-format and that the folders of src/ include each other without a cycle
# (scripts/layers.sh), builds into build/, runs the unit tests, then the integration tests
# inside a private desktop session (scripts/session.sh), with the extra steps below (the
# unit tests under the sanitizers, the fuzzing, the package among them). Exits non-zero if
# any step failed.
#
# Each step prints one line; the output of a build or a test run goes to a log under
# <build>/logs/, named when the step fails, and ctest's summary of every test run is printed.
#
# Extra steps: every scripts/test.d/*.sh runs in name order after the unit tests.
# A name ending in .session.sh runs inside the desktop session (before the
# integration tests), any other outside it. A name ending in .background.sh starts
# before the other extra steps and runs beside them and the integration tests at idle
# CPU and I/O priority, so that it takes only time the tests leave unused; it must
# share nothing with the test build. Each step gets QUORVEL_SOURCE_DIR and
# QUORVEL_BUILD_DIR and fails the run by exiting non-zero.
#
# Environment: QUORVEL_BUILD_DIR (default build), QUORVEL_ASAN_BUILD_DIR (default
# build-asan), QUORVEL_TEST_JOBS (default: CPUs).
set -uo pipefail

{ : <&0; } 2>/dev/null || exec </dev/null

src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src" || exit 1
build=${QUORVEL_BUILD_DIR:-build}
case "$build" in /*) ;; *) build=$src/$build ;; esac
asan_build=${QUORVEL_ASAN_BUILD_DIR:-build-asan}
case "$asan_build" in /*) ;; *) asan_build=$src/$asan_build ;; esac
export QUORVEL_ASAN_BUILD_DIR=$asan_build
jobs=${QUORVEL_TEST_JOBS:-$(nproc)}
export QUORVEL_SOURCE_DIR=$src QUORVEL_BUILD_DIR=$build

logs=$build/logs
mkdir -p "$logs"
export QUORVEL_LOG_DIR=$logs
. "$src/scripts/steps.sh"

step "dependencies"
bash scripts/deps.sh test || exit 1

failed=()

step "formatting (.clang-format)"
bash scripts/format.sh --check || failed+=(formatting)

step "folders of src/ (no include cycle)"
bash scripts/layers.sh || failed+=(layers)

step "configuring ($build)"
quiet "$logs/configure.log" cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVEL_API_BASE=http://127.0.0.1:47631/v1 -DQUORVEL_BUILD_TESTS=ON || exit 1
build_with_progress "$logs/build.log" "$build" -j "$jobs" || exit 1

step "unit tests"
ctest_summary "$logs/unit-tests.log" --test-dir "$build" -L unit -j "$jobs" --output-on-failure ||
  failed+=(unit)

# --- Extra steps (scripts/test.d) ---------------------------------------------
outside=()
inside=()
background=()
shopt -s nullglob
for f in scripts/test.d/*.sh; do
  case "$f" in
    *.session.sh) inside+=("$src/$f") ;;
    *.background.sh) background+=("$src/$f") ;;
    *) outside+=("$src/$f") ;;
  esac
done
shopt -u nullglob

# Each background step runs in a process group of its own, stopped if this run ends first,
# and leaves its exit status in <logs>/step-NAME.status when it ends.
idle=(nice -n 19)
chrt --idle 0 true 2>/dev/null && idle=(chrt --idle 0 "${idle[@]}")
ionice -c 3 true 2>/dev/null && idle+=(ionice -c 3)
background_pids=()
stop_background() {
  local pid
  for pid in "${background_pids[@]}"; do kill -TERM -- "-$pid" 2>/dev/null; done
}
trap stop_background EXIT
for f in "${background[@]}"; do
  name=$(basename "$f" .sh)
  rm -f "$logs/step-$name.status"
  step "extra step $(basename "$f") (started in the background)"
  setsid "${idle[@]}" bash -c 'bash "$1" >"$2.log" 2>&1 </dev/null; echo $? >"$2.status"' \
    background "$f" "$logs/step-$name" &
  background_pids+=($!)
done

for f in "${outside[@]}"; do
  step "extra step $(basename "$f")"
  extra_step "$f" || failed+=("$(basename "$f")")
done

# Inside the session: the in-session extra steps, then the integration tests,
# whose ctest summary closes the output.
step "integration tests (private desktop session)"
QUORVEL_EARLIER_FAILURES="${failed[*]}" QUORVEL_BACKGROUND_STEPS="${background[*]}" \
  bash scripts/session.sh run -- bash -c '
    . "$QUORVEL_SOURCE_DIR/scripts/steps.sh"
    failed=()
    for f in "$@"; do
      step "extra step $(basename "$f") (in the session)"
      extra_step "$f" || failed+=("$(basename "$f")")
    done
    earlier=$QUORVEL_EARLIER_FAILURES
    unset QUORVEL_EARLIER_FAILURES
    all="$earlier ${failed[*]}"
    all=$(echo $all)
    [ -n "$all" ] && echo "==> failed so far: $all"
    step "integration tests"
    log=$QUORVEL_LOG_DIR/integration-tests.log
    ctest_run "$log" --test-dir "$QUORVEL_BUILD_DIR" -L integration --output-on-failure
    status=$?
    # The background steps report before the summary, which closes the output.
    background_results $QUORVEL_BACKGROUND_STEPS || failed+=(background)
    ctest_print_summary "$log" $status
    [ -n "${failed[*]}" ] && exit 1
    exit $status
  ' in-session "${inside[@]}"
session_status=$?

[ $session_status -ne 0 ] && failed+=(integration)
wait
[ ${#failed[@]} -eq 0 ]
