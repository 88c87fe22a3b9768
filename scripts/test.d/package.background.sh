#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The Debian package: built with scripts/package.sh, checked by lintian, unpacked with
# dpkg-deb -x; there every path that the desktop entry, the autostart entry, the D-Bus
# activation file and the systemd unit name must exist, the metainfo and both entries must
# validate, both programs must answer --help, and every QML module the views import must
# come from a package the .deb depends on.
#
# It runs in the background of the test command (scripts/test.sh runs *.background.sh steps
# at idle priority beside the integration tests): the package is built from a scratch copy of
# the tree without optimisation (--quick), and shares nothing with the test build.
set -uo pipefail

src=${QUORVEL_SOURCE_DIR:?}
build=${QUORVEL_BUILD_DIR:?}
work=$build/package-check
rm -rf "$work"
mkdir -p "$work"
problems=0
bad() { echo "package check: $*" >&2; problems=$((problems + 1)); }

deb=$(QUORVEL_PACKAGE_QUIET=1 QUORVEL_PACKAGE_JOBS=${QUORVEL_TEST_JOBS:-$(nproc)} \
  bash "$src/scripts/package.sh" --quick --out "$build/deb") || exit 1
echo "==> built $(basename "$deb")"

# Every error and warning fails; info and pedantic tags do not.
if ! lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1; then
  cat "$work/lintian.txt" >&2
  bad "lintian reports errors or warnings"
fi

root=$work/root
dpkg-deb -x "$deb" "$root" || exit 1

metainfo=$root/usr/share/metainfo/app.quorvel.Quorvel.metainfo.xml
appstreamcli validate --no-net "$metainfo" >"$work/appstream.txt" 2>&1 ||
  { cat "$work/appstream.txt" >&2; bad "appstreamcli validate fails"; }

desktop=$root/usr/share/applications/app.quorvel.Quorvel.desktop
autostart=$root/etc/xdg/autostart/app.quorvel.Quorvel.desktop
dbus_service=$root/usr/share/dbus-1/services/app.quorvel.Quorvel.service
unit=$root/usr/lib/systemd/user/quorvel-server.service
for f in "$desktop" "$autostart" "$dbus_service" "$unit" "$metainfo"; do
  [ -f "$f" ] || bad "not in the package: ${f#"$root"}"
done
for f in "$desktop" "$autostart"; do
  [ -f "$f" ] && { desktop-file-validate "$f" >&2 || bad "desktop-file-validate: ${f#"$root"}"; }
done

# The program each Exec-like key names, as an absolute path inside the package.
check_exec() { # FILE KEY
  local line path
  while IFS= read -r line; do
    path=${line#*=}
    path=${path%% *}
    case "$path" in
      /*) [ -x "$root$path" ] || bad "$(basename "$1"): $2 names $path, which the package lacks" ;;
      *) bad "$(basename "$1"): $2 names '$path', not an absolute path" ;;
    esac
  done < <(grep "^$2=" "$1")
  grep -q "^$2=" "$1" || bad "$(basename "$1") has no $2 line"
}
check_exec "$desktop" Exec
check_exec "$autostart" Exec
check_exec "$dbus_service" Exec
check_exec "$unit" ExecStart
grep -qx 'Name=app.quorvel.Quorvel' "$dbus_service" || bad "the D-Bus file names another bus name"
for entry in "$desktop" "$autostart"; do
  icon=$(sed -n 's/^Icon=//p' "$entry")
  for f in scalable/apps/$icon.svg 48x48/apps/$icon.png 128x128/apps/$icon.png \
    symbolic/apps/$icon-symbolic.svg; do
    [ -f "$root/usr/share/icons/hicolor/$f" ] || bad "$(basename "$entry"): icon $f is missing"
  done
done
for size in 48 128; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/quorvel.png
  [ -f "$png" ] && { [ "$(identify -format "%wx%h" "$png")" = "${size}x${size}" ] || bad "quorvel.png in ${size}x${size} has another size"; }
done
for page in quorvel quorvel-server; do
  [ -f "$root/usr/share/man/man1/$page.1.gz" ] || bad "no man page for $page"
done

# The unit is shipped, not enabled for every user: the maintainer script may only re-enable
# it for a user who had enabled it before (debhelper guards that with "debian-installed").
postinst=$(dpkg-deb -I "$deb" postinst 2>/dev/null)
if grep -q "enable 'quorvel-server.service'" <<<"$postinst" &&
  ! grep -q "debian-installed 'quorvel-server.service'" <<<"$postinst"; then
  bad "the package's postinst enables quorvel-server for every user"
fi

# Both programs start from the unpacked tree.
for program in quorvel quorvel-server; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 "$root/usr/bin/$program" --help 2>&1) ||
    bad "$program --help failed: $out"
  grep -q "^Usage: $program" <<<"$out" || bad "$program --help printed no usage line"
done

# Every QML module the views import comes from a package in Depends (shlibs does not see them).
depends=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/^ *//; s/ .*//')
qmldir_root=$(qtpaths6 --query QT_INSTALL_QML 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/qml)
while read -r module; do
  [ "$module" = Quorvel ] && continue
  qmldir=$qmldir_root/${module//.//}/qmldir
  owner=$(dpkg -S "$qmldir" 2>/dev/null | sed 's/:.*//; s/,.*//')
  if [ -z "$owner" ]; then
    bad "import $module: no package ships $qmldir"
  elif ! grep -qx "$owner" <<<"$depends"; then
    bad "import $module comes from $owner, which the package does not depend on"
  fi
done < <(grep -rhoE '^import [A-Za-z0-9.]+' "$src/src" --include=*.qml | awk '{print $2}' | sort -u)

[ $problems -eq 0 ] || { echo "package check: $problems problem(s)" >&2; exit 1; }
echo "==> package checks passed (lintian clean, entries valid, every named path present, both programs start)"
