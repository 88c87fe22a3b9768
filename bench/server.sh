#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# quorvel-server's benchmarks, on loopback. Run by hand; each exits 0 when its figures were
# taken.
#
# bench/server.sh [--streams N] [--tokens N] [--interval-us N]
#   In relay mode against a fast fake upstream: deltas per second, the latency it adds per
#   delta (median, 99th percentile) and its resident memory (defaults: 64 streams of 2,000
#   deltas, each stream paced at one delta per 1,000 us; --interval-us 0 sends as fast as the
#   sockets take them).
# bench/server.sh hostile [--rows N] [--connections N] [--only setup|lines|memory|demo]
#   As a hostile local program meets it: connection set-up with the TCP table grown by N rows
#   (default 19,000), requests per second with and without tokens, CPU time for long upstream
#   lines, peak memory after oversized trailers and chunk extensions from both sides, demo
#   rewrites per second by tone.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVEL_BENCH_BUILD_DIR:-$src/build-bench}
bench=bench_server_load
if [ "${1:-}" = hostile ]; then
  bench=bench_server_hostile
  shift
fi

bash "$src/scripts/deps.sh" test
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_BENCH=ON \
  -DQUORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${QUORVEL_BUILD_JOBS:-6}" --target quorvel-server "$bench"
"$build/server/$bench" --server "$build/server/quorvel-server" "$@"
