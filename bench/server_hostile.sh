#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# quorvel-server as a hostile local program meets it, on loopback: connection set-up with a
# grown TCP table, requests per second with and without tokens, CPU time for long upstream
# lines, peak memory after oversized trailers and chunk extensions from both sides, demo
# rewrites per second by tone. Run by hand; exits 0 when the figures were taken.
#
# Usage: bench/server_hostile.sh [--rows N] [--connections N] [--only setup|lines|memory|demo]
#        (defaults: 19,000 rows added to the TCP table, 2,000 connections timed)
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVEL_BENCH_BUILD_DIR:-$src/build-bench}

bash "$src/scripts/deps.sh" test
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_BENCH=ON \
  -DQUORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${QUORVEL_BUILD_JOBS:-6}" --target quorvel-server bench_server_hostile
"$build/server/bench_server_hostile" --server "$build/server/quorvel-server" "$@"
