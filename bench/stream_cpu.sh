#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# CPU time the running program spends while a rewrite streams into its popup: from the first
# chunk to the end of the stream (quorvel-server's demo, one token every QUORVEL_BENCH_DELAY
# ms, 60 by default), summed over its threads (/proc/PID/task/*/schedstat), with the stream's
# length beside it. Each build runs QUORVEL_BENCH_ROUNDS times (3 by default), a fresh Quorvel
# each time, and the median is printed. QUORVEL_BENCH_ENV="NAME=VALUE ..." is Quorvel's
# environment only.
# Run inside the private desktop session, with installed builds:
#   scripts/session.sh run -- bench/stream_cpu.sh build/stage/bin
#   QUORVEL_BENCH_ENV=QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 scripts/session.sh run -- ...
# Several builds are measured one after the other against the same server:
#   bench/stream_cpu.sh before=/tmp/before/bin after=build/stage/bin
set -euo pipefail
. "$(dirname "$0")/memory.sh"

[ $# -gt 0 ] || { echo "usage: bench/stream_cpu.sh [LABEL=]PATH/TO/bin..." >&2; exit 2; }
rounds=${QUORVEL_BENCH_ROUNDS:-3}
delay=${QUORVEL_BENCH_DELAY:-60}

work=$(mktemp -d)
server= pid=
trap 'stop_process "$pid"; stop_process "$server"; rm -rf "$work"' EXIT

wait_for() { # condition, deadline in tenths of a second
  for _ in $(seq "$2"); do eval "$1" && return 0; sleep 0.1; done
  return 1
}
cpu_ns() { # on-CPU time of every thread of the process
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%d\n", s}'
}
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

"${1#*=}/quorvel-server" --demo-delay "$delay" > /dev/null 2>&1 &
server=$!
wait_for "curl -s -o /dev/null http://127.0.0.1:47631/v1/version" 100

text="Thanks for the note about the meeting on Thursday. I went through the draft and I \
think the second section needs more detail on the budget, and the timeline could be clearer \
about who signs off on each step. Could we find half an hour tomorrow to go over it together?"

round() { # bin directory; prints "cpu-ms stream-ms"
  local bindir=$1 cfg; cfg=$(mktemp -d -p "$work")
  mkdir -p "$cfg/quorvel"
  printf '[General]\napi_key=bench-%s\nupdate_check_enabled=false\n' "$RANDOM$RANDOM" \
    > "$cfg/quorvel/quorvel.conf"
  local -a extra
  read -r -a extra <<< "${QUORVEL_BENCH_ENV:-}"
  env "${extra[@]}" XDG_CONFIG_HOME="$cfg" "$bindir/quorvel" > "$cfg/out.log" 2>&1 &
  pid=$!
  wait_for "grep -q 'examples.isEmpty' '$cfg/out.log'" 100 || { echo "it did not start" >&2; exit 1; }
  sleep 2
  gdbus call --session --dest app.quorvel.Quorvel --object-path /app/quorvel/Quorvel \
    --method app.quorvel.Quorvel.humanizeSelectedText "$text" "" > /dev/null
  local start end t0 t1
  for _ in $(seq 400); do grep -q 'Received chunk' "$cfg/out.log" && break; sleep 0.02; done
  start=$(cpu_ns "$pid") t0=$(date +%s%N)
  for _ in $(seq 1500); do grep -q 'Stream completed successfully' "$cfg/out.log" && break; sleep 0.02; done
  end=$(cpu_ns "$pid") t1=$(date +%s%N)
  grep -q 'Stream completed successfully' "$cfg/out.log" || { echo "the stream did not end" >&2; exit 1; }
  stop_process "$pid"
  pid=
  echo "$(((end - start) / 1000000)) $(((t1 - t0) / 1000000))"
}

for build in "$@"; do
  label=${build%%=*}
  [ "$label" = "$build" ] && label=$build
  results=()
  for _ in $(seq "$rounds"); do results+=("$(round "${build#*=}")"); done
  cpu=$(printf '%s\n' "${results[@]}" | awk '{print $1}' | median)
  length=$(printf '%s\n' "${results[@]}" | awk '{print $2}' | median)
  echo "== $label${QUORVEL_BENCH_ENV:+ ($QUORVEL_BENCH_ENV)}"
  printf 'CPU while the rewrite streams: %s ms over %s ms of stream (median of %d; each: %s)\n' \
    "$cpu" "$length" "$rounds" \
    "$(printf '%s\n' "${results[@]}" | awk '{printf "%s%s in %s ms", (NR > 1 ? ", " : ""), $1, $2}')"
done
exit 0
