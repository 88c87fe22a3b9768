#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Ctrl+Alt+H to selection read and to popup drawn, with a word selected in a GTK entry: the
# first press after launch (median over several launches, each loading the views afresh), the
# later presses (median of one run) and the presses after the views were released. Exits 0 once the figures were taken. Run inside the
# private desktop session, with a build configured with QUORVEL_BUILD_BENCH=ON:
#   scripts/session.sh run -- bench/latency.sh build-bench [presses] [launches] [after release]
set -euo pipefail

build=${1:?usage: bench/latency.sh BUILD_DIR [presses] [launches] [presses after release]}
presses=${2:-20}
launches=${3:-10}
released=${4:-5}

zenity --entry --title=latency-target --entry-text="hello brave world" > /dev/null 2>&1 &
target=$!
trap 'kill "$target" 2>/dev/null || true; wait 2>/dev/null || true' EXIT
for _ in $(seq 100); do xdotool search --name '^latency-target$' > /dev/null 2>&1 && break; sleep 0.1; done
xdotool search --name '^latency-target$' windowactivate --sync > /dev/null
xdotool key Home ctrl+Right ctrl+Right ctrl+shift+Left

# Later presses and the selection read.
"$build/bench/bench_latency_shortcut" "$presses" "$released"

# The first press, once per launch.
firsts=()
for _ in $(seq "$launches"); do
  xdotool search --name '^latency-target$' windowactivate --sync > /dev/null
  line=$("$build/bench/bench_latency_shortcut" 2 0 | grep 'first press after launch')
  firsts+=("$(awk '{print $(NF - 1)}' <<< "$line")")
done
printf '%s\n' "${firsts[@]}" | sort -g | awk -v n="$launches" '
  { v[NR] = $1 }
  END { printf "Ctrl+Alt+H to popup drawn, first press after launch, median of %d launches: %.2f ms (range %.2f to %.2f)\n", n, v[int(NR / 2) + 1], v[1], v[NR] }'
exit 0
