# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Sourced by the memory benchmarks: what a process costs, read from /proc/PID/smaps_rollup,
# and CopyQ started beside it in the same session for comparison.
#
# Three figures for each moment, in kB, summed over the processes given:
#   rss    resident set: every page mapped in, shared library pages included in full
#   pss    proportional set: shared pages divided among the processes mapping them; it moves
#          with whatever else maps the same libraries
#   dirty  private dirty: pages only this process wrote (heap, stacks, written library data),
#          which only swap could take back. This is what the program costs; the targets are
#          set on it.

# "rss pss dirty" of the processes, summed.
mem_of() {
  local pid rss=0 pss=0 dirty=0 r p d
  for pid in "$@"; do
    read -r r p d < <(awk '/^Rss:/ {r = $2} /^Pss:/ {p = $2} /^Private_Dirty:/ {d = $2}
                           END {print r + 0, p + 0, d + 0}' "/proc/$pid/smaps_rollup" 2>/dev/null ||
      echo 0 0 0)
    rss=$((rss + r)) pss=$((pss + p)) dirty=$((dirty + d))
  done
  echo "$rss $pss $dirty"
}

# A process and its children.
tree_of() {
  echo "$1"
  pgrep -P "$1" || true
}

mb() { awk -v k="$1" -v d="${2:-1}" 'BEGIN {printf "%.*f", d, k / 1024}'; }

# One line of figures: label, then "rss pss dirty" as mem_of gives them.
mem_line() {
  local label=$1 rss=$2 pss=$3 dirty=$4
  printf '%-50s RSS %6s MB   PSS %6s MB   private dirty %6s MB\n' "$label" "$(mb "$rss")" \
    "$(mb "$pss")" "$(mb "$dirty" 2)"
}

# Whether a figure met its target: "yes" or "**no**".
met() { awk -v ok="$1" 'BEGIN {print ok ? "yes" : "**no**"}'; }

# CopyQ (a clipboard manager from Debian) with settings of its own, in the background: its
# server and the clipboard monitor it starts. Sets copyq_pid; waits until both run and have
# settled. Needs a directory for its settings.
start_copyq() {
  local dir=$1
  bash "$(dirname "${BASH_SOURCE[0]}")/need.sh" copyq
  # Pages of files written moments ago (a fresh install) count as dirty until written back.
  sync
  XDG_CONFIG_HOME=$dir/copyq-config XDG_DATA_HOME=$dir/copyq-data copyq > "$dir/copyq.log" 2>&1 &
  copyq_pid=$!
  for _ in $(seq 100); do [ -n "$(pgrep -P "$copyq_pid")" ] && break; sleep 0.1; done
  sleep "${QUORVEL_BENCH_SETTLE:-3}"
}

copyq_version() { copyq --version 2>/dev/null | awk '/^CopyQ/ {print $NF; exit}'; }

# Ends a process and reaps it, whatever its exit status.
stop_process() {
  [ -n "${1:-}" ] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
