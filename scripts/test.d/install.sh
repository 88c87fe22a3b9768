#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The install rules without a package: an install into a relative prefix names the absolute
# path of the installed program in every entry that starts it, and the uninstall target
# removes every file that install put there.
set -uo pipefail

build=${QUORVEL_BUILD_DIR:?}
work=$build/install-check
rm -rf "$work"
mkdir -p "$work"
problems=0
bad() { echo "install check: $*" >&2; problems=$((problems + 1)); }

# The install rules without a package: a relative prefix, then the uninstall target.
prefix_rel=install-check/relative-prefix
(cd "$build" && cmake --install . --prefix "$prefix_rel" >"$work/install.log" 2>&1) ||
  { cat "$work/install.log" >&2; bad "cmake --install with a relative prefix failed"; }
abs=$build/$prefix_rel
for f in share/dbus-1/services/app.quorvel.Quorvel.service share/applications/app.quorvel.Quorvel.desktop \
  etc/xdg/autostart/app.quorvel.Quorvel.desktop share/systemd/user/quorvel-server.service; do
  if [ ! -f "$abs/$f" ]; then
    bad "relative prefix: $f was not installed"
  elif ! grep -qE "^Exec(Start)?=$abs/bin/quorvel" "$abs/$f"; then
    bad "relative prefix: $f does not name $abs/bin: $(grep -E '^Exec' "$abs/$f" | head -n 1)"
  fi
done
cmake --build "$build" --target uninstall >"$work/uninstall.log" 2>&1 ||
  { cat "$work/uninstall.log" >&2; bad "the uninstall target failed"; }
left=$(find "$abs" -type f 2>/dev/null)
[ -z "$left" ] || bad "files left after uninstall: $left"

[ $problems -eq 0 ] || { echo "install check: $problems problem(s)" >&2; exit 1; }
echo "==> install checks passed (absolute Exec paths from a relative prefix, uninstall complete)"
