#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# A bounded libFuzzer run of the rewrite reply parser: builds the fuzz target with clang in
# build-fuzz/ (its own build dir) and fuzzes it for about a minute. Fails on any crash, hang,
# sanitizer report or broken check. The corpus grows across runs in build-fuzz/fuzz-corpus.
#
# Environment: QUORVEL_SOURCE_DIR (default: this checkout), QUORVEL_FUZZ_SECONDS (default 60).
set -euo pipefail

src=${QUORVEL_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
build=$src/build-fuzz
seconds=${QUORVEL_FUZZ_SECONDS:-60}

mkdir -p "$build"
if ! cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DQUORVEL_BUILD_FUZZ=ON -DQUORVEL_BUILD_TESTS=OFF \
  >"$build/configure.log" 2>&1; then
  cat "$build/configure.log" >&2
  exit 1
fi
cmake --build "$build" --target fuzz_stream_parser

corpus=$build/fuzz-corpus
artifacts=$build/fuzz-artifacts
mkdir -p "$corpus" "$artifacts"
echo "fuzzing the reply parser for ${seconds}s (corpus: $corpus)"
# -timeout: one input taking this long counts as a hang.
log=$build/fuzz.log
status=0
"$build/fuzz/fuzz_stream_parser" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus" "$src/fuzz/corpus" >"$log" 2>&1 \
  || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log" >&2
  echo "fuzz run failed (status $status); reproducer in $artifacts, full output in $log" >&2
  exit 1
fi
grep '^stat::' "$log" || true
