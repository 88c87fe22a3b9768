#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Builds the Debian package from this tree: a copy of the tree in a scratch directory,
# dpkg-buildpackage there (binary only, unsigned), the .deb into the output directory.
#
# Usage: scripts/package.sh [--out DIR] [--quick]   (default: build-deb/)
#   --quick  without optimisation (DEB_BUILD_OPTIONS=noopt): the same package, built about
#            twice as fast, for the test command, which checks its contents, not its speed.
# Environment: QUORVEL_PACKAGE_JOBS (default: CPUs), QUORVEL_PACKAGE_LOG (default
# <out>/package.log), QUORVEL_PACKAGE_QUIET=1 (print only the .deb's path).
# Install the result with: sudo apt install ./build-deb/quorvel_<version>_<arch>.deb
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
out=$src/build-deb
quick=0
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out=${2:?--out needs a directory}; shift 2 ;;
    --out=*) out=${1#--out=}; shift ;;
    --quick) quick=1; shift ;;
    *) echo "usage: scripts/package.sh [--out DIR] [--quick]" >&2; exit 2 ;;
  esac
done
mkdir -p "$out"
out=$(cd "$out" && pwd)
log=${QUORVEL_PACKAGE_LOG:-$out/package.log}
jobs=${QUORVEL_PACKAGE_JOBS:-$(nproc)}
say() { [ "${QUORVEL_PACKAGE_QUIET:-0}" = 1 ] || echo "package: $*"; }

for tool in dpkg-buildpackage dh dpkg-parsechangelog; do
  command -v "$tool" >/dev/null || { echo "package: $tool is missing (run scripts/deps.sh test)" >&2; exit 1; }
done

# One version: the project's, which debian/changelog must carry too.
project_version=$(sed -n 's/^project(Quorvel VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
deb_version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
if [ "$project_version" != "$deb_version" ]; then
  echo "package: debian/changelog says $deb_version, CMakeLists.txt says $project_version; add a changelog entry (dch -v $project_version)" >&2
  exit 1
fi

# The tree as git sees it (uncommitted edits included, ignored files left out), or all of it
# but the build directories when this is no git checkout.
scratch=$out/scratch
rm -rf "$scratch"
tree=$scratch/quorvel-$project_version
mkdir -p "$tree"
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf -) | tar -xf - -C "$tree"
else
  tar -C "$src" --exclude='./build*' --exclude=./.git -cf - . | tar -xf - -C "$tree"
fi

# No test build (the tests run from the tree), no debug symbol package.
options="nocheck noddebs parallel=$jobs"
[ $quick = 1 ] && options+=" noopt"
say "building quorvel $project_version (log: $log)"
start=$SECONDS
if ! (cd "$tree" && DEB_BUILD_OPTIONS=$options dpkg-buildpackage -b -us -uc) >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "package: dpkg-buildpackage failed; the whole output is in $log" >&2
  exit 1
fi
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb=quorvel_${project_version}_${arch}.deb
mv -f "$scratch/$deb" "$out/$deb"
rm -rf "$scratch"
say "built $out/$deb in $((SECONDS - start)) s"
[ "${QUORVEL_PACKAGE_QUIET:-0}" = 1 ] && echo "$out/$deb"
exit 0
