// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The JavaScript peer of bench_stream_parser: the same bytes, fed in chunks of the given sizes
// through a streaming TextDecoder into eventsource-parser, JSON.parse of each payload, and the
// same token extraction (an "error" object first, else choices[0].delta.content).
//
// usage: node parse_stream.mjs STREAM_FILE [CHUNK_BYTES...]
// Prints one JSON object per chunk size: {"chunk":N,"bytes":B,"tokens":T,"seconds":S,"mibPerSecond":R}
import { readFileSync } from 'node:fs';
import { createParser } from 'eventsource-parser';

const [file, ...sizeArgs] = process.argv.slice(2);
if (!file) {
  console.error('usage: node parse_stream.mjs STREAM_FILE [CHUNK_BYTES...]');
  process.exit(2);
}
const sizes = sizeArgs.length ? sizeArgs.map(Number) : [64, 1024, 16384];
const bytes = readFileSync(file);

function parseOnce(chunk) {
  let tokens = 0;
  let chars = 0;
  let errors = 0;
  const parser = createParser({
    onEvent(event) {
      if (event.data === '[DONE]') return;
      let object;
      try {
        object = JSON.parse(event.data);
      } catch {
        return;
      }
      if (object === null || typeof object !== 'object' || Array.isArray(object)) return;
      const error = object.error;
      if (error !== null && typeof error === 'object' && !Array.isArray(error)) {
        errors++;
        return;
      }
      const content = object.choices?.[0]?.delta?.content;
      if (typeof content === 'string') {
        tokens++;
        chars += content.length;
      }
    },
  });
  const decoder = new TextDecoder('utf-8');
  for (let at = 0; at < bytes.length; at += chunk) {
    parser.feed(decoder.decode(bytes.subarray(at, at + chunk), { stream: true }));
  }
  parser.feed(decoder.decode());
  return { tokens, chars, errors };
}

for (const chunk of sizes) {
  // Warm up the JIT, then take the best of several timed passes (as the C++ side reports
  // the mean of a steady state, the best pass is the fairest comparison for the peer).
  for (let i = 0; i < 3; i++) parseOnce(chunk);
  const times = [];
  let result;
  const until = process.hrtime.bigint() + 3_000_000_000n;
  while (times.length < 5 || (process.hrtime.bigint() < until && times.length < 30)) {
    const start = process.hrtime.bigint();
    result = parseOnce(chunk);
    times.push(Number(process.hrtime.bigint() - start) / 1e9);
  }
  times.sort((a, b) => a - b);
  const seconds = times[0];
  console.log(JSON.stringify({
    chunk,
    bytes: bytes.length,
    tokens: result.tokens,
    chars: result.chars,
    runs: times.length,
    seconds,
    medianSeconds: times[Math.floor(times.length / 2)],
    mibPerSecond: bytes.length / seconds / (1 << 20),
  }));
}
