#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Resident memory of the running program: idle, with the popup open while a rewrite streams
# into it (quorvel-server's demo on the build's loopback address), just after the popup
# closed, and once the views were released after it stayed closed (30 s by default). For each
# Qt Quick renderer. Exits 0 once the figures were taken. Run inside the private desktop
# session, with an installed build (QUORVEL_API_BASE pointing at 127.0.0.1:47631):
#   scripts/session.sh run -- bench/popup_memory.sh build/stage/bin
# With QUORVEL_BENCH_SMAPS_DIR set, /proc/PID/smaps at each of the four moments is saved there
# (LABEL-idle.smaps and so on), to see which mappings the resident set is made of.
set -euo pipefail

bindir=${1:?usage: bench/popup_memory.sh PATH/TO/bin (holding quorvel and quorvel-server)}
release_wait=${QUORVEL_BENCH_RELEASE_WAIT:-32}

rss() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
smaps_dir=${QUORVEL_BENCH_SMAPS_DIR:-}
[ -n "$smaps_dir" ] && mkdir -p "$smaps_dir"
keep_smaps() { # pid, label, moment
  [ -n "$smaps_dir" ] || return 0
  cp "/proc/$1/smaps" "$smaps_dir/$(echo "$2" | tr -c 'A-Za-z0-9\n' '-' | sed 's/-*$//')-$3.smaps"
}
mb() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }
wait_for() { # condition, deadline in tenths of a second
  for _ in $(seq "$2"); do eval "$1" && return 0; sleep 0.1; done
  return 1
}

# Slow enough that the rewrite is still streaming when the open figure is taken.
"$bindir/quorvel-server" --demo-delay 60 > /dev/null 2>&1 &
server=$!
pid=
trap 'kill "$server" ${pid:+"$pid"} 2>/dev/null || true; wait 2>/dev/null || true' EXIT
wait_for "curl -s -o /dev/null http://127.0.0.1:47631/v1/version" 100

text="Thanks for the note about the meeting on Thursday. I went through the draft and I \
think the second section needs more detail on the budget, and the timeline could be clearer \
about who signs off on each step. Could we find half an hour tomorrow to go over it together?"

measure() { # label, environment assignments...
  local label=$1; shift
  local cfg; cfg=$(mktemp -d)
  mkdir -p "$cfg/quorvel"
  # A token, and a version check done just now: nothing but the popup touches the network.
  printf '[General]\napi_key=bench-%s\nupdate_check_enabled=false\n' "$RANDOM$RANDOM" \
    > "$cfg/quorvel/quorvel.conf"
  env "$@" XDG_CONFIG_HOME="$cfg" "$bindir/quorvel" > "$cfg/out.log" 2>&1 &
  pid=$!
  wait_for "grep -q 'examples.isEmpty' '$cfg/out.log'" 100
  sleep 2
  local idle; idle=$(rss "$pid")
  keep_smaps "$pid" "$label" idle
  gdbus call --session --dest app.quorvel.Quorvel --object-path /app/quorvel/Quorvel \
    --method app.quorvel.Quorvel.humanizeSelectedText "$text" "" > /dev/null
  wait_for "xdotool search --onlyvisible --name '^Quorvel$' > /dev/null 2>&1" 100
  wait_for "grep -q 'Received chunk' '$cfg/out.log'" 100
  sleep 1
  local streaming=no
  grep -q 'StreamDelegate.*[Cc]omplete' "$cfg/out.log" || streaming=yes
  local open; open=$(rss "$pid")
  keep_smaps "$pid" "$label" open
  xdotool search --onlyvisible --name '^Quorvel$' windowactivate --sync key Escape > /dev/null 2>&1 || true
  wait_for "! xdotool search --onlyvisible --name '^Quorvel$' > /dev/null 2>&1" 50 || true
  sleep 1
  local closed; closed=$(rss "$pid")
  keep_smaps "$pid" "$label" closed
  sleep "$release_wait"
  local released; released=$(rss "$pid")
  keep_smaps "$pid" "$label" released
  local trimmed=no
  grep -q 'Released the views' "$cfg/out.log" && trimmed=yes
  kill "$pid"; wait "$pid" 2>/dev/null || true
  pid=
  rm -rf "$cfg"
  printf '%-20s idle %5s MB  popup open %5s MB (streaming: %s)  closed %5s MB  %d s later %5s MB (%+.1f MB against idle; views released: %s)\n' \
    "$label" "$(mb "$idle")" "$(mb "$open")" "$streaming" "$(mb "$closed")" "$release_wait" \
    "$(mb "$released")" "$(awk -v a="$released" -v b="$idle" 'BEGIN {print (a - b) / 1024}')" "$trimmed"
}

measure "software renderer"
measure "OpenGL (llvmpipe)" QSG_RHI_BACKEND=opengl
exit 0
