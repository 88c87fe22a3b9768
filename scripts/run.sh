#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The run command: installs what is missing, builds a release into build-release/,
# installs it into a prefix and starts it on the current desktop.
#
# Usage: scripts/run.sh [--prefix DIR]    (default: $QUORVEL_PREFIX or ~/.local)
set -euo pipefail

prefix=${QUORVEL_PREFIX:-$HOME/.local}
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) prefix=${2:?--prefix needs a directory}; shift 2 ;;
    --prefix=*) prefix=${1#--prefix=}; shift ;;
    *) echo "usage: scripts/run.sh [--prefix DIR]" >&2; exit 2 ;;
  esac
done

src=$(cd "$(dirname "$0")/.." && pwd)
build=$src/build-release

bash "$src/scripts/deps.sh" run
# -U drops an API base left in the cache, so the release talks to the built-in one.
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -UQUORVEL_API_BASE \
  -DQUORVEL_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build "$build"
cmake --install "$build" --prefix "$prefix"

# Installed either way; starting it needs a desktop.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: Quorvel is installed in $prefix/bin but not started: no display here (neither DISPLAY nor WAYLAND_DISPLAY is set)" >&2
  exit 1
fi
exec "$prefix/bin/quorvel"
