#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Idle cost of the running program, never having opened a window: resident memory after
# launch beside CopyQ's (a clipboard manager from Debian, started in the same session, both of
# its processes counted), whether Qt Quick is mapped, and wake-ups while idle. Exits 0 once the
# figures were taken. Run inside the private desktop session:
#   scripts/session.sh run -- bench/idle.sh build/stage/bin/quorvel
set -euo pipefail

bin=${1:?usage: bench/idle.sh PATH/TO/quorvel}
settle=${QUORVEL_BENCH_SETTLE:-3}
window=${QUORVEL_BENCH_IDLE_SECONDS:-10}

bash "$(dirname "$0")/need.sh" copyq

cfg=$(mktemp -d)
pid= copyq_pid=
stop() { # pid: ends it and reaps it, whatever its exit status
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
trap 'stop "$pid"; stop "$copyq_pid"; rm -rf "$cfg"' EXIT

rss_of() { awk '/^VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
tree_rss() { # a process and its children
  local total; total=$(rss_of "$1")
  for child in $(pgrep -P "$1"); do total=$((total + $(rss_of "$child"))); done
  echo "$total"
}
mb() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }
switches() { # voluntary + involuntary context switches of every thread
  local total=0 t
  for t in /proc/"$1"/task/*; do
    total=$((total + $(awk '/ctxt_switches/ {s += $2} END {print s}' "$t/status")))
  done
  echo "$total"
}

# CopyQ with settings of its own: its server and the clipboard monitor it starts.
XDG_CONFIG_HOME=$cfg/copyq-config XDG_DATA_HOME=$cfg/copyq-data copyq > "$cfg/copyq.log" 2>&1 &
copyq_pid=$!
for _ in $(seq 100); do [ -n "$(pgrep -P "$copyq_pid")" ] && break; sleep 0.1; done

measure() { # label, extra settings line
  local label=$1 settings=$2 home; home=$(mktemp -d -p "$cfg")
  mkdir -p "$home/quorvel"
  # A token, so launch ends in the tray-only state (no onboarding window).
  printf '[General]\napi_key=bench-%s\n%s\n' "$RANDOM$RANDOM" "$settings" > "$home/quorvel/quorvel.conf"
  XDG_CONFIG_HOME=$home "$bin" > "$home/out.log" 2>&1 &
  pid=$!
  for _ in $(seq 100); do grep -q '>>> LAUNCHED' "$home/out.log" 2>/dev/null && break; sleep 0.1; done
  sleep "$settle"
  local rss_kb anon_kb copyq_kb threads quick=no tls=no before after
  rss_kb=$(rss_of "$pid")
  anon_kb=$(awk '/^RssAnon/ {print $2}' "/proc/$pid/status")
  copyq_kb=$(tree_rss "$copyq_pid")
  threads=$(ls "/proc/$pid/task" | wc -l)
  grep -q 'libQt6Quick\.so' "/proc/$pid/maps" && quick=yes
  grep -Eq 'libssl\.so|libgnutls\.so|libcurl' "/proc/$pid/maps" && tls=yes
  before=$(switches "$pid")
  sleep "$window"
  after=$(switches "$pid")
  stop "$pid"
  pid=
  echo "== $label"
  printf 'idle resident memory: %d kB (%s MB; anonymous %s MB), %d threads\n' "$rss_kb" \
    "$(mb "$rss_kb")" "$(mb "$anon_kb")" "$threads"
  printf 'CopyQ %s, %d processes: %d kB (%s MB); Quorvel/CopyQ %.2f\n' \
    "$(copyq --version 2>/dev/null | awk '/^CopyQ/ {print $NF; exit}')" \
    "$((1 + $(pgrep -c -P "$copyq_pid" || true)))" "$copyq_kb" "$(mb "$copyq_kb")" \
    "$(awk -v a="$rss_kb" -v b="$copyq_kb" 'BEGIN {print b ? a / b : 0}')"
  printf 'Qt Quick mapped: %s; libcurl or a TLS library mapped: %s\n' "$quick" "$tls"
  printf 'wake-ups while idle: %d in %d s\n' "$((after - before))" "$window"
}

# Launch runs the day's version check 2 s in (over the build's API base); with checks off
# nothing has touched the network yet.
measure "after the launch-time version check" ""
measure "no request yet (update checks off)" "update_check_enabled=false"
exit 0
