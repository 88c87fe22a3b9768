#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The tests labelled "gnome" on a headless GNOME Shell (scripts/gnome-session.sh), and those
# labelled "gnome-kde-portal" once more with KDE's portal backend beside GNOME's. A machine
# without GNOME Shell is reported and skipped; anything else that fails fails the run.
set -uo pipefail

src=${QUORVEL_SOURCE_DIR:?}
build=${QUORVEL_BUILD_DIR:?}
status=0
for variant in gnome gnome-kde-portal; do
  echo "==> GNOME tests ($variant)"
  args=()
  [ "$variant" = gnome-kde-portal ] && args=(--kde-portal)
  bash "$src/scripts/gnome-session.sh" run "${args[@]}" -- \
    ctest --test-dir "$build" -L "^$variant\$" --output-on-failure
  case $? in
    0) ;;
    77) echo "==> GNOME tests ($variant): skipped (see the line above)" ;;
    *) status=1 ;;
  esac
done
exit $status
