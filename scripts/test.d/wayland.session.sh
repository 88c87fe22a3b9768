#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The tests labelled "wayland", once in a headless sway session and once in a KWin session
# nested on the private X server (scripts/wayland-session.sh), and those labelled
# "portal-fallback" in a sway session with KDE's portal backend. A compositor this machine
# cannot run is reported and skipped; anything else that fails fails the run.
set -uo pipefail

src=${QUORVEL_SOURCE_DIR:?}
build=${QUORVEL_BUILD_DIR:?}
status=0
for compositor in sway kwin; do
  echo "==> Wayland tests in $compositor"
  QUORVEL_KWIN_FAKE_INPUT=$build/tests/tst_wayland_keysynth \
    bash "$src/scripts/wayland-session.sh" run "$compositor" -- \
    ctest --test-dir "$build" -L wayland --output-on-failure
  rc=$?
  case $rc in
    0) ;;
    77) echo "==> Wayland tests in $compositor: skipped (see the line above)" ;;
    *) status=1 ;;
  esac
done
# The portal advertising GlobalShortcuts without a backend that serves it (as on GNOME once a
# KDE program brought in KDE's backend): sway with that backend, for the shortcut's fallback.
echo "==> Wayland tests in sway with KDE's portal backend"
QUORVEL_SWAY_PORTALS=kde bash "$src/scripts/wayland-session.sh" run sway -- \
  ctest --test-dir "$build" -L portal-fallback --output-on-failure
case $? in
  0) ;;
  77) echo "==> Wayland tests in sway with KDE's portal backend: skipped (see the line above)" ;;
  *) status=1 ;;
esac
exit $status
