#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Checks that the folders of src/ depend on each other without a cycle: a file's
# #include "folder/File.h" makes its own folder depend on that folder (platform/x11 and
# platform are two folders), and no folder may come back to itself that way, directly or
# round a longer loop. Includes without a folder (generated files, moc output) are left out.
# Usage: scripts/layers.sh [--graph]
#   --graph  print each dependency as "from -> to  (files)" and check nothing.
set -euo pipefail

cd "$(dirname "$0")/../src"

# "from to file" for each include of another folder's header.
edges() {
  grep -rHE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+/[^"/]+"' . |
    awk -F'"' '{ file = $1; sub(/^\.\//, "", file); sub(/:.*/, "", file)
                 from = file; sub(/\/[^\/]*$/, "", from); to = $2; sub(/\/[^\/]*$/, "", to)
                 if (from != to) print from, to, file }' | sort -u
}

all=$(edges)

if [ "${1:-}" = --graph ]; then
  awk '{ files[$1 " -> " $2] = files[$1 " -> " $2] " " $3 }
       END { for (e in files) print e " (" substr(files[e], 2) ")" }' <<<"$all" | sort
  exit 0
fi

if loop=$(awk '{ print $1, $2 }' <<<"$all" | sort -u | tsort 2>&1 >/dev/null) && [ -z "$loop" ]; then
  echo "$(awk '{ print $1; print $2 }' <<<"$all" | sort -u | wc -l) folders of src/ include each other without a cycle"
  exit 0
fi

# tsort names the folders of one loop; the includes between them are what to change.
mapfile -t members < <(sed -n 's/^tsort: //p' <<<"$loop" | grep -v 'input contains a loop')
echo "the folders of src/ include each other round a loop: ${members[*]}" >&2
for from in "${members[@]}"; do
  for to in "${members[@]}"; do
    awk -v f="$from" -v t="$to" '$1 == f && $2 == t { print "  " $1 " -> " $2 ": " $3 }' <<<"$all" >&2
  done
done
exit 1
