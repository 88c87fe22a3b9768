#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# quorvel-server under load on loopback, in relay mode against a fast fake upstream: deltas
# per second, the latency it adds per delta (median, 99th percentile) and its resident
# memory. Run by hand; exits 0 when the figures were taken.
#
# Usage: bench/server.sh [--streams N] [--tokens N] [--interval-us N]
#        (defaults: 64 streams of 2,000 deltas, each stream paced at one delta per 1,000 us;
#        --interval-us 0 sends as fast as the sockets take them)
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVEL_BENCH_BUILD_DIR:-$src/build-bench}

bash "$src/scripts/deps.sh" test
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_BENCH=ON \
  -DQUORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${QUORVEL_BUILD_JOBS:-6}" --target quorvel-server bench_server_load
"$build/server/bench_server_load" --server "$build/server/quorvel-server" "$@"
