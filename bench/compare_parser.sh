#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Reproduces the reply parser's figures: builds bench_stream_parser (Release, build-bench/),
# writes the 16 MiB chat-completion stream to a file, runs the JavaScript peer
# (eventsource-parser + JSON.parse on Node) and the C++ benchmark over that same file, and
# prints the comparison: the product's road (StreamDelegate: parser, scrubbing and its log
# lines, standard output a file) and the parser alone beside the JavaScript peer, for
# reference (no target: no user waits on a stream of megabytes), and the target:
#   - a 16 MiB body costs at most 17x a 1 MiB body, for every kind of body, counted in
#     instructions (callgrind, parsing only): the wall clock of a 16 MiB body is decided as
#     much by the memory system as by the parser.
# Exits 0 once the figures were taken, whether or not they meet the targets (said in its last
# line); non-zero only when it could not measure.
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
cmake --build "$build" -j "${QUORVEL_BUILD_JOBS:-6}" --target bench_stream_parser
bash "$src/bench/need.sh" valgrind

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

echo "== instructions per body (callgrind, parsing only, 1 KiB chunks)"
: > "$build/instructions.txt"
for body in stream1MiB stream16MiB json1MiB json16MiB html1MiB html16MiB text1MiB text16MiB \
    retain-text1MiB retain-text16MiB; do
  count=$(valgrind --tool=callgrind --toggle-collect='*parseAll*' --toggle-collect='*retainAll*' \
      --callgrind-out-file=/dev/null "$build/bench/bench_stream_parser" --parse-once="$body" 2>&1 \
    | awk '/Collected :/ {print $NF}')
  [ -n "$count" ] || { echo "callgrind counted nothing for $body" >&2; exit 1; }
  echo "$body $count" | tee -a "$build/instructions.txt"
done

python3 - "$build/js.jsonl" "$build/cpp.json" "$build/instructions.txt" <<'PY'
import json, sys
js = {r["chunk"]: r for r in map(json.loads, open(sys.argv[1]))}
instructions = dict((name, int(n)) for name, n in (l.split() for l in open(sys.argv[3])))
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

missed = []
print()
print(f"{'chunk':>6} {'road MiB/s':>10} {'parser':>8} {'logged':>8} {'JS MiB/s':>9} {'memchr':>8} {'road/JS':>8} {'parser/JS':>9}")
for chunk in (64, 1024, 16384):
    road = mibps(f"road/stream16MiB/{chunk}/real_time")
    cpp = mibps(f"parser/stream16MiB/{chunk}/real_time")
    logged = mibps(f"parserLogged/stream16MiB/{chunk}/real_time")
    floor = mibps(f"memchr/stream16MiB/{chunk}/real_time")
    peer = js[chunk]["mibPerSecond"]
    print(f"{chunk:>6} {road:>10.1f} {cpp:>8.1f} {logged:>8.1f} {peer:>9.1f} {floor:>8.0f} {road / peer:>7.2f}x {cpp / peer:>8.2f}x")
print()
print(f"{'body':>8} {'1 MiB ms':>9} {'16 MiB ms':>10} {'time':>6} {'1 MiB instr':>12} {'16 MiB instr':>13} {'instr':>6}")
for kind in ("stream", "json", "html", "text", "retain-text"):
    small = ms(f"size/{kind}1MiB/1024/real_time")
    big = ms(f"size/{kind}16MiB/1024/real_time")
    isd, ibg = instructions[f"{kind}1MiB"], instructions[f"{kind}16MiB"]
    ratio = ibg / isd
    label = "floor" if kind == "retain-text" else kind
    note = "   (append each chunk to a growing buffer + memchr)" if kind == "retain-text" else ""
    if kind != "retain-text" and ratio > 17:
        missed.append(f"{kind} 16 MiB costs {ratio:.1f}x the instructions of 1 MiB")
        note = "   above the 17x target"
    print(f"{label:>8} {small:>9.2f} {big:>10.2f} {big / small:>5.1f}x {isd:>12} {ibg:>13} {ratio:>5.1f}x{note}")
print()
print("targets met" if not missed else "targets missed: " + "; ".join(missed))
PY
exit 0
