#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Ctrl+Alt+H to selection read and to popup drawn, with a word selected in a GTK entry.
# Run inside the private desktop session, with a build configured with QUORVEL_BUILD_BENCH=ON:
#   scripts/session.sh run -- bench/latency.sh build-bench [presses]
set -euo pipefail

build=${1:?usage: bench/latency.sh BUILD_DIR [presses]}
presses=${2:-20}

zenity --entry --title=latency-target --entry-text="hello brave world" > /dev/null 2>&1 &
target=$!
trap 'kill "$target" 2>/dev/null' EXIT
for _ in $(seq 100); do xdotool search --name '^latency-target$' > /dev/null 2>&1 && break; sleep 0.1; done
xdotool search --name '^latency-target$' windowactivate --sync > /dev/null
xdotool key Home ctrl+Right ctrl+Right ctrl+shift+Left
"$build/bench/bench_latency_shortcut" "$presses"
