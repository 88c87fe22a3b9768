#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Idle cost of the running program, never having opened a window: RSS, PSS and private dirty
# memory after launch (see bench/memory.sh) beside CopyQ's (a clipboard manager from Debian,
# started in the same session, all of its processes counted), whether Qt Quick, libcurl or a
# TLS library is mapped, and wake-ups while idle. Two cases: after the launch-time version
# check, and with update checks off (nothing has touched the network). Exits 0 once the
# figures were taken. Run inside the private desktop session:
#   scripts/session.sh run -- bench/idle.sh build/stage/bin/quorvel
# Several builds are measured one after the other beside the same CopyQ, to compare them:
#   bench/idle.sh before=/tmp/before/bin/quorvel after=build/stage/bin/quorvel
set -euo pipefail
. "$(dirname "$0")/memory.sh"

[ $# -gt 0 ] || { echo "usage: bench/idle.sh [LABEL=]PATH/TO/quorvel..." >&2; exit 2; }
settle=${QUORVEL_BENCH_SETTLE:-3}
window=${QUORVEL_BENCH_IDLE_SECONDS:-10}

cfg=$(mktemp -d)
pid= copyq_pid=
trap 'stop_process "$pid"; stop_process "$copyq_pid"; rm -rf "$cfg"' EXIT

switches() { # voluntary + involuntary context switches of every thread
  local total=0 t
  for t in /proc/"$1"/task/*; do
    total=$((total + $(awk '/ctxt_switches/ {s += $2} END {print s}' "$t/status")))
  done
  echo "$total"
}

start_copyq "$cfg"

missed=()
measure() { # label, program, extra settings line
  local label=$1 bin=$2 settings=$3 home; home=$(mktemp -d -p "$cfg")
  mkdir -p "$home/quorvel"
  # A token, so launch ends in the tray-only state (no onboarding window).
  printf '[General]\napi_key=bench-%s\n%s\n' "$RANDOM$RANDOM" "$settings" > "$home/quorvel/quorvel.conf"
  XDG_CONFIG_HOME=$home "$bin" > "$home/out.log" 2>&1 &
  pid=$!
  for _ in $(seq 100); do grep -q '>>> LAUNCHED' "$home/out.log" 2>/dev/null && break; sleep 0.1; done
  sleep "$settle"
  local own copyq threads quick=no tls=no before after
  own=$(mem_of "$pid")
  copyq=$(mem_of $(tree_of "$copyq_pid"))
  threads=$(ls "/proc/$pid/task" | wc -l)
  grep -q 'libQt6Quick\.so' "/proc/$pid/maps" && quick=yes
  grep -Eq 'libssl\.so|libgnutls\.so|libcurl' "/proc/$pid/maps" && tls=yes
  before=$(switches "$pid")
  sleep "$window"
  after=$(switches "$pid")
  stop_process "$pid"
  pid=
  local dirty copyq_dirty
  dirty=$(awk '{print $3}' <<< "$own") copyq_dirty=$(awk '{print $3}' <<< "$copyq")
  echo "== $label"
  mem_line "Quorvel idle, $threads threads" $own
  mem_line "CopyQ $(copyq_version), $(tree_of "$copyq_pid" | wc -l) processes" $copyq
  printf 'private dirty: %.2f x CopyQ (target <= 5 MB and <= 0.45 x: %s)\n' \
    "$(awk -v a="$dirty" -v b="$copyq_dirty" 'BEGIN {print b ? a / b : 0}')" \
    "$(met "$((dirty <= 5120 && dirty * 100 <= copyq_dirty * 45))")"
  [ "$dirty" -le 5120 ] && [ $((dirty * 100)) -le $((copyq_dirty * 45)) ] || missed+=("$label")
  printf 'Qt Quick mapped: %s; libcurl or a TLS library mapped: %s\n' "$quick" "$tls"
  printf 'wake-ups while idle: %d in %d s\n' "$((after - before))" "$window"
}

for build in "$@"; do
  label=${build%%=*}
  [ "$label" = "$build" ] && label=$build
  # Launch runs the day's version check 2 s in (over the build's API base); with checks off
  # nothing has touched the network yet.
  measure "$label, after the launch-time version check" "${build#*=}" ""
  measure "$label, no request yet (update checks off)" "${build#*=}" "update_check_enabled=false"
done
if [ ${#missed[@]} -gt 0 ]; then
  echo "idle target missed: ${missed[*]}"
else
  echo "idle target met"
fi
exit 0
