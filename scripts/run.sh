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
logs=$build/logs
. "$src/scripts/steps.sh"
# shellcheck source=scripts/session-lib.sh
. "$src/scripts/session-lib.sh" # wait_until

step "installing what is missing"
bash "$src/scripts/deps.sh" run
# QUORVEL_API_BASE in the environment points the build at another endpoint; without it, -U
# drops one left in the cache, so the release talks to the built-in one (quorvel-server here).
api_base_arg=(-UQUORVEL_API_BASE)
[ -n "${QUORVEL_API_BASE:-}" ] && api_base_arg=(-DQUORVEL_API_BASE="$QUORVEL_API_BASE")
step "configuring (build-release/)"
quiet "$logs/configure.log" cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  "${api_base_arg[@]}" -DQUORVEL_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$prefix"
step "building"
build_with_progress "$logs/build.log" "$build"
step "installing into $prefix"
quiet "$logs/install.log" cmake --install "$build" --prefix "$prefix"
echo "    to remove it again: cmake --build build-release --target uninstall"

# Installed either way; starting it needs a desktop.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: Quorvel is installed in $prefix/bin but not started: no display here (neither DISPLAY nor WAYLAND_DISPLAY is set)" >&2
  exit 1
fi

# The built-in endpoint is quorvel-server on loopback: start it unless one already listens.
# It runs the demo, or relays when QUORVEL_UPSTREAM_URL and QUORVEL_UPSTREAM_MODEL are set
# (see quorvel-server --help).
if [ -z "${QUORVEL_API_BASE:-}" ]; then
  listening() { (exec 3<>/dev/tcp/127.0.0.1/47631) 2>/dev/null; }
  # The status line of the listener's version endpoint: 403 from another user's server.
  version_status() {
    exec 3<>/dev/tcp/127.0.0.1/47631 || return
    printf 'GET /v1/version HTTP/1.0\r\nHost: 127.0.0.1:47631\r\n\r\n' >&3
    local line
    IFS= read -r -t 5 line <&3 && echo "$line" | cut -d' ' -f2
    exec 3<&-
  }
  if listening; then
    if [ "$(version_status 2>/dev/null)" = 403 ]; then
      echo "run.sh: the quorvel-server on 127.0.0.1:47631 belongs to another user of this computer and answers only that user. Run your own on a free port: quorvel-server --port 47632 & and QUORVEL_API_BASE=http://127.0.0.1:47632/v1 scripts/run.sh" >&2
      exit 1
    fi
    step "using the quorvel-server already listening on 127.0.0.1:47631 (stop it to change its settings)"
  else
    log=${XDG_STATE_HOME:-$HOME/.local/state}/quorvel/server.log
    mkdir -p "$(dirname "$log")"
    setsid -f "$prefix/bin/quorvel-server" >>"$log" 2>&1 </dev/null
    if ! wait_until 5 listening; then
      echo "run.sh: quorvel-server did not start; its log ($log) ends with:" >&2
      tail -n 5 "$log" >&2
      exit 1
    fi
    mode=demo; tail -n 3 "$log" | grep -q 'Relay mode' && mode=relay
    step "quorvel-server started ($mode); its log is $log"
  fi
  step "in Quorvel's onboarding, paste any non-empty text as the token (e.g. local): quorvel-server accepts any token on loopback unless you gave it tokens."
fi
step "starting Quorvel"
exec "$prefix/bin/quorvel"
