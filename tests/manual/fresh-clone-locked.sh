#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# By hand, as root, on a Debian machine (not part of the test command: it installs packages
# and builds a release): the README's run command from a fresh clone while another program
# holds the package database for 20 s, as unattended upgrades do after boot.
#
# Usage: tests/manual/fresh-clone-locked.sh [--remove PKG] [--with-tests]
#   --remove PKG  remove PKG first (one of the packages scripts/deps.sh installs), so that
#                 there is something to install; on a machine that has them all, deps.sh
#                 would not touch the package database at all
#   --with-tests  also run the README's test command from the clone (about 10 minutes)
#
# apt takes its locks with fcntl(2), so the lock is held the same way (flock(1) takes a
# flock(2) lock, which apt does not see).
set -uo pipefail

src=$(cd "$(dirname "$0")/../.." && pwd)
remove=
with_tests=0
while [ $# -gt 0 ]; do
  case "$1" in
    --remove) remove=${2:?}; shift 2 ;;
    --with-tests) with_tests=1; shift ;;
    *) echo "usage: $0 [--remove PKG] [--with-tests]" >&2; exit 2 ;;
  esac
done
[ "$(id -u)" -eq 0 ] || { echo "run as root" >&2; exit 2; }

work=$(mktemp -d /tmp/quorvel-fresh.XXXXXX)
holder=
cleanup() { [ -n "$holder" ] && kill "$holder" 2>/dev/null; }
trap cleanup EXIT

if [ -n "$remove" ]; then
  apt-get -o DPkg::Lock::Timeout=600 remove -y -qq "$remove" >/dev/null || exit 1
fi
git clone -q --branch "$(git -C "$src" rev-parse --abbrev-ref HEAD)" "file://$src" "$work/quorvel" || exit 1
cd "$work/quorvel" || exit 1

hold_lock() {
  python3 -c '
import fcntl, sys, time
f = open("/var/lib/dpkg/lock-frontend", "w")
fcntl.lockf(f, fcntl.LOCK_EX)
print("locked", flush=True)
time.sleep(20)
' &
  holder=$!
  sleep 0.5
  echo "holding /var/lib/dpkg/lock-frontend for 20 s (pid $holder)"
}

status=0
hold_lock
start=$SECONDS
# run.sh starts Quorvel and stays in it: in a private desktop session on the host's network
# (apt needs it), until Quorvel owns its bus name; then Quorvel is asked to quit.
CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-6} QUORVEL_SESSION_NET=host bash scripts/session.sh run -- bash -c '
  scripts/run.sh --prefix "$HOME/.local" >"$0/run.out" 2>&1 &
  run=$!
  for _ in $(seq 1800); do
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner app.quorvel.Quorvel 2>/dev/null | grep -q true && break
    kill -0 $run 2>/dev/null || break
    sleep 0.5
  done
  "$HOME/.local/bin/quorvel" --quit
  wait $run
' "$work" || status=1
echo "--- scripts/run.sh printed ($((SECONDS - start)) s):"
cat "$work/run.out"
grep -q 'waiting for the package database: python3' "$work/run.out" ||
  { echo "FAIL: no line about the held lock"; status=1; }
grep -q 'starting Quorvel' "$work/run.out" || { echo "FAIL: run.sh did not get to start Quorvel"; status=1; }

if [ $with_tests = 1 ]; then
  [ -n "$remove" ] && apt-get -o DPkg::Lock::Timeout=600 remove -y -qq "$remove" >/dev/null
  hold_lock
  start=$SECONDS
  QUORVEL_TEST_JOBS=${QUORVEL_TEST_JOBS:-6} bash scripts/test.sh >"$work/test.out" 2>&1 || status=1
  echo "--- scripts/test.sh ($((SECONDS - start)) s), its first and last lines:"
  head -n 12 "$work/test.out"
  echo ...
  tail -n 8 "$work/test.out"
fi
[ $status -eq 0 ] && echo "PASS: the README commands succeeded with the package database locked for 20 s"
rm -rf "$work"
exit $status
