#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Bounded libFuzzer runs of the rewrite reply parser and of quorvel-server's request side:
# builds the fuzz targets with clang in build-fuzz/ (its own build dir) and fuzzes both at once
# for about a minute. Fails on any crash, hang, sanitizer report or broken check. The corpora
# grow across runs in build-fuzz/fuzz-corpus (the parser's) and build-fuzz/fuzz-corpus-request.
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
cmake --build "$build" --target fuzz_stream_parser fuzz_server_request

# fuzz TARGET SEED_DIR SUFFIX: one bounded run; its status in $build/TARGET.status.
fuzz() {
  local target=$1 seeds=$2
  local corpus=$build/fuzz-corpus$3 artifacts=$build/fuzz-artifacts$3
  mkdir -p "$corpus" "$artifacts"
  # -timeout: one input taking this long counts as a hang.
  local status=0
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus" "$seeds" \
    >"$build/$target.log" 2>&1 || status=$?
  echo "$status" >"$build/$target.status"
}

echo "fuzzing the reply parser and the server's request side for ${seconds}s"
fuzz fuzz_stream_parser "$src/fuzz/corpus" "" &
fuzz fuzz_server_request "$src/fuzz/corpus-request" -request &
wait

failed=0
for target in fuzz_stream_parser fuzz_server_request; do
  status=$(cat "$build/$target.status")
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$build/$target.log" >&2
    echo "$target failed (status $status); reproducer in $build/fuzz-artifacts*," \
      "full output in $build/$target.log" >&2
    failed=1
  else
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$target.log")
    echo "==> $target: ${runs:-?} inputs in ${seconds}s, nothing failed"
  fi
done
exit $failed
