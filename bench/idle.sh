#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Idle cost of the running program: resident memory after launch and wake-ups while idle.
# Run inside the private desktop session:
#   scripts/session.sh run -- bench/idle.sh build/stage/bin/quorvel
set -euo pipefail

bin=${1:?usage: bench/idle.sh PATH/TO/quorvel}
settle=${QUORVEL_BENCH_SETTLE:-3}
window=${QUORVEL_BENCH_IDLE_SECONDS:-10}

cfg=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$cfg"' EXIT
mkdir -p "$cfg/quorvel"
# A token, so launch ends in the tray-only state (no onboarding window).
printf '[General]\napi_key=bench-%s\n' "$RANDOM$RANDOM" > "$cfg/quorvel/quorvel.conf"

XDG_CONFIG_HOME=$cfg "$bin" > "$cfg/out.log" 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q '>>> LAUNCHED' "$cfg/out.log" 2>/dev/null && break; sleep 0.1; done
sleep "$settle"

rss_kb=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
threads=$(ls "/proc/$pid/task" | wc -l)
switches() { # voluntary + involuntary context switches of every thread
  local total=0 t
  for t in /proc/"$pid"/task/*; do
    total=$((total + $(awk '/ctxt_switches/ {s += $2} END {print s}' "$t/status")))
  done
  echo "$total"
}
before=$(switches)
sleep "$window"
after=$(switches)

printf 'idle resident memory: %d kB (%.1f MB), %d threads\n' "$rss_kb" "$(awk -v k="$rss_kb" 'BEGIN {print k / 1024}')" "$threads"
printf 'wake-ups while idle: %d in %d s\n' "$((after - before))" "$window"
