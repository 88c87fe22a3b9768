#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# 100 rounds (by default) of shortcut, streamed rewrite and Replace in one real editor, with an
# image and a text on the clipboard: the integration test tst_soak, run long. Every round
# checks the editor's text and the clipboard's two formats; at the end it prints resident
# memory, open file descriptors and X windows, and this script holds the memory growth to
# under 5 MB. Run inside the private desktop session, with a test build (QUORVEL_BUILD_TESTS):
#   scripts/session.sh run -- bench/soak.sh build [rounds]
# The test command runs the same test for 5 rounds.
set -euo pipefail

build=${1:?usage: bench/soak.sh BUILD_DIR [rounds]}
rounds=${2:-100}
budget_kib=5120

cmake --install "$build" --prefix "$build/stage" >/dev/null
out=$(QUORVEL_SOAK_ROUNDS=$rounds "$build/tests/tst_soak" 2>&1) || {
  echo "$out" | tail -n 40
  exit 1
}
line=$(echo "$out" | grep '^soak:')
echo "$line"
growth=$(echo "$line" | sed -n 's/.*(\([+-][0-9]*\) KiB).*/\1/p')
if [ -n "$growth" ] && [ "${growth#+}" -lt "$budget_kib" ]; then
  echo "resident memory grew by ${growth#+} KiB over $rounds rounds: within ${budget_kib} KiB"
else
  echo "resident memory grew by ${growth:-?} KiB over $rounds rounds: over ${budget_kib} KiB"
  exit 1
fi
