#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Resident memory with the popup open and after it closed, for each Qt Quick renderer.
# Run inside the private desktop session:
#   scripts/session.sh run -- bench/popup_memory.sh build/stage/bin/quorvel
set -euo pipefail

bin=${1:?usage: bench/popup_memory.sh PATH/TO/quorvel}

rss() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
wait_for() { # condition, deadline in tenths of a second
  for _ in $(seq "$2"); do eval "$1" && return 0; sleep 0.1; done
  return 1
}

measure() { # label, environment assignments...
  local label=$1; shift
  local cfg; cfg=$(mktemp -d)
  mkdir -p "$cfg/quorvel"
  printf '[General]\napi_key=bench-%s\n' "$RANDOM$RANDOM" > "$cfg/quorvel/quorvel.conf"
  env "$@" XDG_CONFIG_HOME="$cfg" "$bin" > "$cfg/out.log" 2>&1 &
  local pid=$!
  wait_for "grep -q 'examples.isEmpty' '$cfg/out.log'" 100
  sleep 1
  local idle; idle=$(rss "$pid")
  gdbus call --session --dest app.quorvel.Quorvel --object-path /app/quorvel/Quorvel \
    --method app.quorvel.Quorvel.humanizeSelectedText "A short text to rewrite." "" > /dev/null
  wait_for "xdotool search --onlyvisible --name '^Quorvel$' > /dev/null 2>&1" 100
  sleep 1
  local open; open=$(rss "$pid")
  xdotool search --onlyvisible --name '^Quorvel$' windowactivate --sync key Escape > /dev/null 2>&1 || true
  wait_for "! xdotool search --onlyvisible --name '^Quorvel$' > /dev/null 2>&1" 50 || true
  sleep 1
  local closed; closed=$(rss "$pid")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  rm -rf "$cfg"
  printf '%-26s idle %6.1f MB   popup open %6.1f MB   after close %6.1f MB\n' "$label" \
    "$(awk -v k="$idle" 'BEGIN {print k/1024}')" "$(awk -v k="$open" 'BEGIN {print k/1024}')" \
    "$(awk -v k="$closed" 'BEGIN {print k/1024}')"
}

measure "software renderer"
measure "OpenGL (llvmpipe)" QSG_RHI_BACKEND=opengl
