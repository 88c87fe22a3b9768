# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Sourced by run.sh and test.sh: one line per step, the output of each tool in a log file
# that is named when the step fails.

step() { printf '==> %s\n' "$*"; }

# quiet LOG CMD...: runs CMD with its output in LOG; on failure shows its end and names LOG.
# Warnings from CMake are shown even when it succeeds: a clean configure prints none.
quiet() {
  local log=$1
  shift
  mkdir -p "$(dirname "$log")"
  if ! "$@" >"$log" 2>&1; then
    tail -n 25 "$log" >&2
    echo "    failed: $* (the whole output is in $log)" >&2
    return 1
  fi
  if grep -q -E '^CMake (Warning|Deprecation)|Could NOT find' "$log"; then
    grep -A3 -E '^CMake (Warning|Deprecation)|Could NOT find' "$log" | sed 's/^/    /'
    echo "    (warnings above; the whole output is in $log)"
  fi
}

# build_with_progress LOG BUILD_DIR [ARGS...]: cmake --build with its output in LOG and
# "building N%" as it goes (in place on a terminal, at every quarter otherwise).
build_with_progress() {
  local log=$1 dir=$2
  shift 2
  mkdir -p "$(dirname "$log")"
  local tty=0 shown=-1 status
  [ -t 1 ] && tty=1
  NINJA_STATUS='[%f/%t] ' cmake --build "$dir" "$@" 2>&1 | tee "$log" | {
    while IFS= read -r line; do
      [[ "$line" =~ ^\[([0-9]+)/([0-9]+)\] ]] || continue
      local pct=$((BASH_REMATCH[1] * 100 / BASH_REMATCH[2]))
      if [ $tty = 1 ]; then
        printf '\r    building %d%%' "$pct"
      elif [ $((pct / 25)) -ne "$shown" ]; then
        shown=$((pct / 25))
        echo "    building $((shown * 25))%"
      fi
    done
    [ $tty = 1 ] && printf '\r    building 100%%\n'
    true
  }
  status=${PIPESTATUS[0]}
  if [ "$status" -ne 0 ]; then
    grep -E -B2 -A12 'error:|FAILED:' "$log" | head -n 40 >&2
    echo "    the build failed; its whole output is in $log" >&2
    return 1
  fi
}

# ctest_summary LOG ARGS...: ctest with its output in LOG; prints its summary (and, on
# failure, the failing tests' output, which --output-on-failure put in LOG).
ctest_summary() {
  local status=0
  ctest_run "$@" || status=$?
  ctest_print_summary "$1" $status
  return $status
}
ctest_run() {
  local log=$1
  shift
  mkdir -p "$(dirname "$log")"
  local status=0
  ctest "$@" >"$log" 2>&1 || status=$?
  if [ $status -ne 0 ]; then
    # Each failing test's block, from its start line to the next test's.
    awk '/^ *[0-9]+\/[0-9]+ Test +#/ { show = ($0 !~ / Passed /) } show' "$log" |
      grep -v -E '^ *[0-9]+% tests passed' | tail -n 200
  fi
  return $status
}
ctest_print_summary() { # LOG STATUS
  sed -n '/tests passed, /,$p' "$1"
  [ "$2" -ne 0 ] && echo "    ctest failed; its whole output is in $1"
  return 0
}

# background_results FILE...: waits for the background steps (each leaves its exit status in
# <logs>/step-NAME.status), prints what they reported, and fails if one of them failed.
background_results() {
  local f name log status failed=0 said
  for f in "$@"; do
    name=$(basename "$f" .sh)
    log=${QUORVEL_LOG_DIR:-/tmp}/step-$name.log
    said=0
    while [ ! -f "${log%.log}.status" ]; do
      [ $said = 0 ] && step "extra step $(basename "$f"): waiting for it to finish" && said=1
      sleep 1
    done
    status=$(cat "${log%.log}.status")
    step "extra step $(basename "$f") (ran in the background)"
    grep -E '^==> ' "$log" | sed 's/^/    /'
    if [ "$status" -ne 0 ]; then
      tail -n 40 "$log" | sed 's/^/    /' >&2
      echo "    failed; the whole output is in $log" >&2
      failed=1
    fi
  done
  return $failed
}

# extra_step FILE: a scripts/test.d step with its output in a log; on failure its end is
# shown. A ctest summary in its output is printed either way.
extra_step() {
  local f=$1 name log status=0
  name=$(basename "$f" .sh)
  log=${QUORVEL_LOG_DIR:-/tmp}/step-$name.log
  bash "$f" >"$log" 2>&1 || status=$?
  grep -E '^==> |tests passed, |^[0-9.]+ sec\*proc' "$log" | grep -v '^==> $' | sed 's/^/    /'
  if [ $status -ne 0 ]; then
    tail -n 40 "$log" | sed 's/^/    /' >&2
    echo "    failed; the whole output is in $log" >&2
  fi
  return $status
}
