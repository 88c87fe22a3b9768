#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Reproduces the reply parser's figures: builds bench_stream_parser (Release, build-bench/),
# writes the 16 MiB chat-completion stream to a file, runs the JavaScript peer
# (eventsource-parser + JSON.parse on Node) and the C++ benchmark over that same file, and
# prints the comparison with the targets:
#   - the parser (without its log lines) at least 3x the JavaScript peer at every chunk size;
#   - a 16 MiB body costs at most 17x a 1 MiB body, for every kind of body.
# Exits non-zero when a target is missed.
#
# Each side reports its best pass (C++: best of QUORVEL_BENCH_REPETITIONS repetitions), which
# is the figure least disturbed by whatever else the machine is running.
#
# Environment: QUORVEL_BENCH_BUILD_DIR (default build-bench), QUORVEL_BENCH_MIN_TIME (seconds
# per repetition, default 0.5), QUORVEL_BENCH_REPETITIONS (default 5).
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVEL_BENCH_BUILD_DIR:-$src/build-bench}
min_time=${QUORVEL_BENCH_MIN_TIME:-0.5}
repetitions=${QUORVEL_BENCH_REPETITIONS:-5}

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUORVEL_BUILD_BENCH=ON -DQUORVEL_BUILD_TESTS=OFF >"$build.configure.log" 2>&1 \
  || { cat "$build.configure.log" >&2; exit 1; }
cmake --build "$build" --target bench_stream_parser

(cd "$src/bench/js" && npm ci --no-audit --no-fund --silent)

stream=$build/stream-16MiB.sse
"$build/bench/bench_stream_parser" --write-stream="$stream"

echo "== JavaScript peer: node $(node --version), eventsource-parser $(node -p "require('$src/bench/js/node_modules/eventsource-parser/package.json').version")"
node "$src/bench/js/parse_stream.mjs" "$stream" 64 1024 16384 | tee "$build/js.jsonl"

echo "== C++ parser"
"$build/bench/bench_stream_parser" --stream-file="$stream" --benchmark_min_time="$min_time" \
  --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=false \
  --benchmark_display_aggregates_only=true \
  --benchmark_out="$build/cpp.json" --benchmark_out_format=json

python3 - "$build/js.jsonl" "$build/cpp.json" <<'PY'
import json, sys
js = {r["chunk"]: r for r in map(json.loads, open(sys.argv[1]))}
# Best repetition of each benchmark.
best = {}
for b in json.load(open(sys.argv[2]))["benchmarks"]:
    if b.get("run_type", "iteration") != "iteration":
        continue
    name = b.get("run_name", b["name"])
    if name not in best or b["real_time"] < best[name]["real_time"]:
        best[name] = b

def mibps(name):
    return best[name]["bytes_per_second"] / (1 << 20)

def ms(name):
    b = best[name]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * scale

ok = True
print()
print(f"{'chunk':>6} {'C++ MiB/s':>10} {'logged':>8} {'JS MiB/s':>9} {'memchr':>8} {'C++/JS':>7} {'logged/JS':>9}")
for chunk in (64, 1024, 16384):
    cpp = mibps(f"parser/stream16MiB/{chunk}/real_time")
    logged = mibps(f"parserLogged/stream16MiB/{chunk}/real_time")
    floor = mibps(f"memchr/stream16MiB/{chunk}/real_time")
    peer = js[chunk]["mibPerSecond"]
    ratio = cpp / peer
    ok &= ratio >= 3
    print(f"{chunk:>6} {cpp:>10.1f} {logged:>8.1f} {peer:>9.1f} {floor:>8.0f} {ratio:>6.2f}x {logged / peer:>8.2f}x"
          + ("" if ratio >= 3 else "   below the 3x target"))
print()
print(f"{'body':>8} {'1 MiB ms':>9} {'16 MiB ms':>10} {'ratio':>6}")
for kind in ("stream", "json", "html", "text"):
    small = ms(f"size/{kind}1MiB/1024/real_time")
    big = ms(f"size/{kind}16MiB/1024/real_time")
    ratio = big / small
    ok &= ratio <= 17
    print(f"{kind:>8} {small:>9.2f} {big:>10.2f} {ratio:>5.1f}x" + ("" if ratio <= 17 else "   above the 17x target"))
small = ms("size/retain-text1MiB/1024/real_time")
big = ms("size/retain-text16MiB/1024/real_time")
print(f"{'floor':>8} {small:>9.2f} {big:>10.2f} {big / small:>5.1f}x   (append each chunk to a growing buffer + memchr)")
print()
print("targets met" if ok else "a target was missed")
sys.exit(0 if ok else 1)
PY
