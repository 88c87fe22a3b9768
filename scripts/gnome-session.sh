#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# A headless GNOME Shell on Wayland for the integration tests, inside the private session of
# scripts/session.sh (session bus, AT-SPI bus, keyring, throw-away HOME; its X server is not
# used). Started afresh for CMD and torn down afterwards.
#
# Usage:
#   scripts/gnome-session.sh run [--kde-portal] [--] CMD [ARGS...]
#   scripts/gnome-session.sh check [--kde-portal]
#
# It runs gnome-shell --headless with one virtual 1280x800 monitor and a private, empty
# system bus (the shell asks logind there and ends without one), leaves the Overview so that
# new windows get the focus, turns on the toolkits' accessibility, and starts the settings
# daemon's media keys, which run the custom shortcuts. Those commands find the build's staged
# quorvel first on PATH ($QUORVEL_BIN's directory, default: the build's stage), so a binding
# to `quorvel --rewrite` runs the Quorvel under test. The portal frontend is started by the
# session bus on demand, with GNOME's backend only, or with KDE's beside it (--kde-portal),
# as where a KDE program brought it in.
#
# Headless mutter has no keyboard until a client holds a RemoteDesktop session: the tests
# hold one themselves (tests/support/GnomeSession).
#
# CMD gets WAYLAND_DISPLAY, XDG_SESSION_TYPE=wayland, XDG_CURRENT_DESKTOP=GNOME and
# QUORVEL_WAYLAND=gnome; DISPLAY is unset. Exit status 77: GNOME Shell is not installed
# (the reason is printed). Environment: QUORVEL_SESSION_TIMEOUT (seconds per service,
# default 30), QUORVEL_BIN.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/session-lib.sh
. "$here/session-lib.sh"
say_as=gnome-session

usage() {
  echo "usage: scripts/gnome-session.sh run [--kde-portal] [--] CMD [ARGS...] | check [--kde-portal]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
mode=$1
shift
kde_portal=0
[ "${1:-}" = --kde-portal ] && kde_portal=1 && shift
case "$mode" in
  run)
    [ "${1:-}" = -- ] && shift
    [ $# -ge 1 ] || usage
    ;;
  check) [ $# -eq 0 ] || usage ;;
  *) usage ;;
esac

skip() {
  say "skipped: $*"
  exit 77
}
command -v gnome-shell >/dev/null || skip "gnome-shell is not installed (scripts/deps.sh test)"
[ -x /usr/libexec/gsd-media-keys ] || skip "gnome-settings-daemon is not installed (scripts/deps.sh test)"

# Its own private session, as the Wayland sessions have.
if [ -z "${QUORVEL_GNOME_INNER:-}" ]; then
  export QUORVEL_GNOME_INNER=1
  args=("$mode")
  [ $kde_portal = 1 ] && args+=(--kde-portal)
  exec bash "$here/session.sh" run -- bash "$here/gnome-session.sh" "${args[@]}" "$@"
fi
unset QUORVEL_GNOME_INNER

dir=$(mktemp -d "/tmp/quorvel-gnome.XXXXXX") || exit 1
logs=$QUORVEL_SESSION_DIR/logs
log_glob='gnome-*.log'
mkdir -p "$logs"
session_teardown() { rm -rf "$dir"; }
session_traps

# The bound command runs the Quorvel under test: its directory goes first on PATH.
quorvel_bin=${QUORVEL_BIN:-}
if [ -z "$quorvel_bin" ]; then
  if [ -n "${QUORVEL_BUILD_DIR:-}" ]; then
    quorvel_bin=$QUORVEL_BUILD_DIR/stage/bin/quorvel
  else
    quorvel_bin=$here/../build/stage/bin/quorvel
  fi
fi
export PATH="$(dirname "$quorvel_bin"):$PATH"

# --- The system bus: empty, but there.
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$dir/system_bus
start_service gnome-system-bus.log dbus-daemon --session --nofork --nopidfile --nosyslog \
  --address="$DBUS_SYSTEM_BUS_ADDRESS"
wait_for "system bus" "$service_pid" gdbus call --address "$DBUS_SYSTEM_BUS_ADDRESS" --timeout 5 \
  --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.GetId

unset DISPLAY
export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland XDG_SESSION_DESKTOP=gnome
export WAYLAND_DISPLAY=wayland-gnome QUORVEL_WAYLAND=gnome
# Qt programs put their accessible tree on the bus when the desktop asks for it.
gsettings set org.gnome.desktop.interface toolkit-accessibility true 2>"$logs/gnome-gsettings.log"

# The portal frontend and its backends are started by the bus, with this desktop's
# environment and only the backends this session is to have.
mkdir -p "$dir/portals"
cp /usr/share/xdg-desktop-portal/portals/gnome.portal "$dir/portals/" 2>/dev/null ||
  say "no xdg-desktop-portal-gnome: the session runs without GNOME's portal backend"
if [ $kde_portal = 1 ]; then
  cp /usr/share/xdg-desktop-portal/portals/kde.portal "$dir/portals/" ||
    skip "xdg-desktop-portal-kde is not installed (scripts/deps.sh test)"
fi
bus_activation_env "WAYLAND_DISPLAY=$WAYLAND_DISPLAY" XDG_CURRENT_DESKTOP=GNOME \
  XDG_SESSION_TYPE=wayland "XDG_DESKTOP_PORTAL_DIR=$dir/portals" \
  "DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SYSTEM_BUS_ADDRESS" "PATH=$PATH" DISPLAY= ||
  fail "cannot set the session bus's activation environment"

# --- GNOME Shell.
start_service gnome-shell.log gnome-shell --headless --wayland --no-x11 \
  --wayland-display="$WAYLAND_DISPLAY" --virtual-monitor 1280x800
shell_pid=$service_pid
# Its start-up ends in the Overview, where no window takes the focus: once it is there, out.
overview() {
  gdbus call --session --timeout 5 --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.freedesktop.DBus.Properties."$@"
}
in_overview() { overview Get org.gnome.Shell OverviewActive | grep -q true; }
left_overview() {
  overview Set org.gnome.Shell OverviewActive '<false>' &&
    overview Get org.gnome.Shell OverviewActive | grep -q false
}
wait_for "gnome-shell" "$shell_pid" in_overview
wait_for "leaving the Overview" "$shell_pid" left_overview

# --- The media keys, which run the custom shortcuts.
start_service gnome-media-keys.log /usr/libexec/gsd-media-keys
wait_for "gsd-media-keys" "$service_pid" has_owner org.gnome.SettingsDaemon.MediaKeys

if [ "$mode" = check ]; then
  gdbus introspect --session --dest org.freedesktop.portal.Desktop \
    --object-path /org/freedesktop/portal/desktop | grep -oE 'org.freedesktop.portal.(GlobalShortcuts|RemoteDesktop)' | sort -u
  say "GNOME Shell is up on $WAYLAND_DISPLAY"
  exit 0
fi

run_session_command "$@"
