#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# What the running program costs (RSS, PSS and private dirty memory, see bench/memory.sh) at
# four moments: idle, with the popup open while a rewrite streams into it (quorvel-server's
# demo on the build's loopback address), just after the popup closed, and 35 s after it
# closed (the views are released 30 s after the last window closed). CopyQ runs beside it in
# the same session and is measured at the idle moment. Exits 0 once the figures were taken
# and says which targets were missed. Run inside the private desktop session, with installed
# builds (QUORVEL_API_BASE pointing at 127.0.0.1:47631):
#   scripts/session.sh run -- bench/popup_memory.sh build/stage/bin
# To compare builds, measure each in a session of its own (a label names it in the output):
#   for b in before=/tmp/before/bin after=build/stage/bin; do
#     scripts/session.sh run -- bench/popup_memory.sh "$b"; done
# QUORVEL_BENCH_RENDERER: "software" (default) or "opengl" (OpenGL through llvmpipe). One
# Quorvel a session: once a popup was closed with Escape and its Quorvel quit, the X input focus
# is left on the root, and the next Quorvel's popup closes as soon as it is shown. With QUORVEL_BENCH_SMAPS_DIR set, /proc/PID/smaps at each
# moment is saved there (LABEL-RENDERER-idle.smaps and so on), to see which mappings the
# figures come from. With QUORVEL_BENCH_HEAP=1, the blocks in use on each malloc arena and the
# pages they hold are printed for idle and 35 s after closing (bench/heap_pages.py; gdb and
# libc6-dbg). QUORVEL_BENCH_ENV="NAME=VALUE ..." is Quorvel's environment only, not CopyQ's
# (a glibc tunable, Qt Quick's render loop):
#   QUORVEL_BENCH_ENV=GLIBC_TUNABLES=glibc.malloc.arena_max=1 scripts/session.sh run -- ...
set -euo pipefail
. "$(dirname "$0")/memory.sh"

[ $# -eq 1 ] || { echo "usage: bench/popup_memory.sh [LABEL=]PATH/TO/bin" >&2; exit 2; }
release_wait=${QUORVEL_BENCH_RELEASE_WAIT:-35}
renderer=${QUORVEL_BENCH_RENDERER:-software}

work=$(mktemp -d)
server= pid= copyq_pid=
trap 'stop_process "$pid"; stop_process "$server"; stop_process "$copyq_pid"; rm -rf "$work"' EXIT

smaps_dir=${QUORVEL_BENCH_SMAPS_DIR:-}
[ -n "$smaps_dir" ] && mkdir -p "$smaps_dir"
keep_smaps() { # pid, label, moment
  [ -n "$smaps_dir" ] || return 0
  cp "/proc/$1/smaps" "$smaps_dir/$(echo "$2" | tr -c 'A-Za-z0-9\n' '-' | sed 's/-*$//')-$3.smaps"
}
wait_for() { # condition, deadline in tenths of a second
  for _ in $(seq "$2"); do eval "$1" && return 0; sleep 0.1; done
  return 1
}

heap=${QUORVEL_BENCH_HEAP:-}
[ -n "$heap" ] && bash "$(dirname "$0")/need.sh" gdb libc6-dbg
heap_report=()
heap_pages() { # pid, moment
  [ -n "$heap" ] || return 0
  heap_report+=("heap, $2:" "$(gdb -p "$1" -batch -x "$(dirname "$0")/heap_pages.py" 2>/dev/null |
    grep '^  ')")
}

start_copyq "$work"

first=${1#*=}
# Slow enough that the rewrite is still streaming when the open figure is taken.
"$first/quorvel-server" --demo-delay 60 > /dev/null 2>&1 &
server=$!
wait_for "curl -s -o /dev/null http://127.0.0.1:47631/v1/version" 100

text="Thanks for the note about the meeting on Thursday. I went through the draft and I \
think the second section needs more detail on the budget, and the timeline could be clearer \
about who signs off on each step. Could we find half an hour tomorrow to go over it together?"

fail() { # directory of the run, what went wrong
  echo "could not measure: $2; the end of its log:" >&2
  grep -v StreamDelegate "$1/out.log" | tail -n 30 >&2
  exit 1
}

missed=()
measure() { # label, bin directory, renderer
  local label="$1 ($3)" bindir=$2 renderer=$3
  local cfg; cfg=$(mktemp -d -p "$work")
  mkdir -p "$cfg/quorvel"
  # A token, and no version check: nothing but the popup touches the network.
  printf '[General]\napi_key=bench-%s\nupdate_check_enabled=false\n' "$RANDOM$RANDOM" \
    > "$cfg/quorvel/quorvel.conf"
  local env=()
  [ "$renderer" = opengl ] && env=(QSG_RHI_BACKEND=opengl)
  local -a extra
  read -r -a extra <<< "${QUORVEL_BENCH_ENV:-}"
  env+=("${extra[@]}")
  env "${env[@]}" XDG_CONFIG_HOME="$cfg" "$bindir/quorvel" > "$cfg/out.log" 2>&1 &
  pid=$!
  wait_for "grep -q 'examples.isEmpty' '$cfg/out.log'" 100 || fail "$cfg" "it did not start"
  sleep 2
  local idle copyq; idle=$(mem_of "$pid")
  copyq=$(mem_of $(tree_of "$copyq_pid"))
  keep_smaps "$pid" "$label" idle
  heap_pages "$pid" idle
  gdbus call --session --dest app.quorvel.Quorvel --object-path /app/quorvel/Quorvel \
    --method app.quorvel.Quorvel.humanizeSelectedText "$text" "" > /dev/null
  wait_for "xdotool search --onlyvisible --name '^Quorvel$' > /dev/null 2>&1" 100 ||
    fail "$cfg" "no popup"
  wait_for "grep -q 'Received chunk' '$cfg/out.log'" 100 || fail "$cfg" "nothing streamed"
  sleep 1
  local streaming=no
  grep -q 'StreamDelegate.*[Cc]omplete' "$cfg/out.log" || streaming=yes
  local open; open=$(mem_of "$pid")
  keep_smaps "$pid" "$label" open
  xdotool search --onlyvisible --name '^Quorvel$' windowactivate --sync key Escape > /dev/null 2>&1 || true
  wait_for "! xdotool search --onlyvisible --name '^Quorvel$' > /dev/null 2>&1" 50 || true
  sleep 1
  local closed; closed=$(mem_of "$pid")
  keep_smaps "$pid" "$label" closed
  sleep "$((release_wait - 1))"
  local later; later=$(mem_of "$pid")
  keep_smaps "$pid" "$label" later
  heap_pages "$pid" "${release_wait} s after closing"
  local released=no
  grep -q 'Released the views' "$cfg/out.log" && released=yes
  # Quit as a user does.
  XDG_CONFIG_HOME="$cfg" "$bindir/quorvel" --quit > /dev/null 2>&1 || true
  wait_for "! kill -0 $pid 2>/dev/null" 100 || true
  stop_process "$pid"
  pid=

  echo "== $label"
  mem_line "CopyQ $(copyq_version), $(tree_of "$copyq_pid" | wc -l) processes, idle" $copyq
  mem_line "Quorvel idle" $idle
  mem_line "Quorvel, popup open (streaming: $streaming)" $open
  mem_line "Quorvel, popup just closed" $closed
  mem_line "Quorvel, ${release_wait} s after it closed (released: $released)" $later
  [ ${#heap_report[@]} -eq 0 ] || printf '%s\n' "${heap_report[@]}"
  local idle_d copyq_d open_d later_d
  idle_d=$(awk '{print $3}' <<< "$idle") copyq_d=$(awk '{print $3}' <<< "$copyq")
  open_d=$(awk '{print $3}' <<< "$open") later_d=$(awk '{print $3}' <<< "$later")
  printf 'private dirty: idle %s MB, %.2f x CopyQ (target <= 5 MB and <= 0.45 x: %s); open %s MB (<= 12 MB: %s); %s s after closing %+.1f MB against idle (within 2 MB: %s)\n' \
    "$(mb "$idle_d")" "$(awk -v a="$idle_d" -v b="$copyq_d" 'BEGIN {print b ? a / b : 0}')" \
    "$(met "$((idle_d <= 5120 && idle_d * 100 <= copyq_d * 45))")" "$(mb "$open_d")" \
    "$(met "$((open_d <= 12288))")" "$release_wait" \
    "$(awk -v a="$later_d" -v b="$idle_d" 'BEGIN {print (a - b) / 1024}')" \
    "$(met "$((later_d - idle_d <= 2048))")"
  if [ "$renderer" = software ]; then
    [ "$idle_d" -le 5120 ] && [ $((idle_d * 100)) -le $((copyq_d * 45)) ] || missed+=("$label: idle")
    [ "$open_d" -le 12288 ] || missed+=("$label: popup open")
    [ $((later_d - idle_d)) -le 2048 ] || missed+=("$label: after closing")
  fi
}

label=${1%%=*}
[ "$label" = "$1" ] && label=$1
measure "$label" "$first" "$renderer"
if [ ${#missed[@]} -gt 0 ]; then
  echo "targets missed: ${missed[*]}"
elif [ "$renderer" = software ]; then
  echo "every target met"
fi
exit 0
