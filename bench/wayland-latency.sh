#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Ctrl+Alt+H to selection read and to the popup's first frame: X11 (openbox), KWin (portal)
# and sway (the bound command), one after the other in one run, median of N presses each,
# with the whole text of a GTK entry selected. Needs a build configured with
# QUORVEL_BUILD_BENCH=ON:
#   bench/wayland-latency.sh build-bench [presses]
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: bench/wayland-latency.sh BUILD_DIR [presses]}" && pwd)
presses=${2:-20}

echo "== X11 (Xvfb, openbox)"
bash "$here/../scripts/session.sh" run -- bash "$here/latency.sh" "$build" "$presses"

# In each Wayland session: a GTK entry natively on Wayland with its text selected, then the
# benchmark.
inner='
  GDK_BACKEND=wayland zenity --entry --title=latency-target --entry-text="hello brave world" \
    >/dev/null 2>&1 &
  target=$!
  sleep 2
  # GTK selects the entry text on focus under sway, not under KWin.
  [ "$QUORVEL_WAYLAND" = kwin ] && DISPLAY=$QUORVEL_HOST_DISPLAY xdotool key ctrl+a
  "$0/bench/bench_latency_wayland" "$1"
  status=$?
  kill "$target" 2>/dev/null
  exit $status'

for compositor in kwin sway; do
  echo "== $compositor"
  # sway's bound command runs the staged quorvel --rewrite, which the benchmark answers.
  QUORVEL_BIN=$build/stage/bin/quorvel \
    bash "$here/../scripts/wayland-session.sh" run "$compositor" -- bash -c "$inner" "$build" "$presses"
done
