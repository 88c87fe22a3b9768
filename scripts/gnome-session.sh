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

{ : <&0; } 2>/dev/null || exec </dev/null

here=$(cd "$(dirname "$0")" && pwd)
. "$here/steps.sh"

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

say() { echo "gnome-session: $*" >&2; }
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

timeout_s=${QUORVEL_SESSION_TIMEOUT:-30}
dir=$(mktemp -d "/tmp/quorvel-gnome.XXXXXX") || exit 1
logs=$QUORVEL_SESSION_DIR/logs
mkdir -p "$logs"
pids=()
cmd_pid=

alive() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  stat=${stat##*) }
  [ "${stat:0:1}" != Z ]
}
cleanup() {
  set +e
  local i deadline
  [ -n "$cmd_pid" ] && alive "$cmd_pid" && kill -TERM "$cmd_pid" 2>/dev/null
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    alive "${pids[i]}" || continue
    kill -TERM "${pids[i]}" 2>/dev/null
    deadline=$((SECONDS + 5))
    while alive "${pids[i]}" && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
    alive "${pids[i]}" && kill -KILL "${pids[i]}" 2>/dev/null
    wait "${pids[i]}" 2>/dev/null
  done
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'trap - EXIT; cleanup; exit 130' INT
trap 'trap - EXIT; cleanup; exit 143' TERM
fail() {
  say "$*"
  local f
  for f in "$logs"/gnome-*.log; do
    [ -s "$f" ] || continue
    echo "--- $(basename "$f") (last lines)" >&2
    tail -n 15 "$f" >&2
  done
  exit 1
}
wait_for() {
  local what=$1 pid=$2
  shift 2
  local deadline=$((SECONDS + timeout_s))
  until "$@" >/dev/null 2>&1; do
    [ "$pid" != 0 ] && ! alive "$pid" && fail "$what: the process exited"
    [ $SECONDS -ge $deadline ] && fail "$what: not ready after ${timeout_s}s"
    sleep 0.05
  done
}
has_owner() {
  gdbus call --session --timeout 5 --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" | grep -q true
}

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
dbus-daemon --session --nofork --nopidfile --nosyslog --address="$DBUS_SYSTEM_BUS_ADDRESS" \
  </dev/null >"$logs/gnome-system-bus.log" 2>&1 &
pids+=($!)
wait_for "system bus" $! gdbus call --address "$DBUS_SYSTEM_BUS_ADDRESS" --timeout 5 \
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
gdbus call --session --timeout 5 --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.UpdateActivationEnvironment \
  "{'WAYLAND_DISPLAY': '$WAYLAND_DISPLAY', 'XDG_CURRENT_DESKTOP': 'GNOME', 'XDG_SESSION_TYPE': 'wayland', 'XDG_DESKTOP_PORTAL_DIR': '$dir/portals', 'DBUS_SYSTEM_BUS_ADDRESS': '$DBUS_SYSTEM_BUS_ADDRESS', 'PATH': '$PATH', 'DISPLAY': ''}" \
  >/dev/null || fail "cannot set the session bus's activation environment"

# --- GNOME Shell.
gnome-shell --headless --wayland --no-x11 --wayland-display="$WAYLAND_DISPLAY" \
  --virtual-monitor 1280x800 </dev/null >"$logs/gnome-shell.log" 2>&1 &
pids+=($!)
shell_pid=$!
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
/usr/libexec/gsd-media-keys </dev/null >"$logs/gnome-media-keys.log" 2>&1 &
pids+=($!)
wait_for "gsd-media-keys" $! has_owner org.gnome.SettingsDaemon.MediaKeys

if [ "$mode" = check ]; then
  gdbus introspect --session --dest org.freedesktop.portal.Desktop \
    --object-path /org/freedesktop/portal/desktop | grep -oE 'org.freedesktop.portal.(GlobalShortcuts|RemoteDesktop)' | sort -u
  say "GNOME Shell is up on $WAYLAND_DISPLAY"
  exit 0
fi

env --default-signal=INT,QUIT "$@" <&0 &
cmd_pid=$!
wait "$cmd_pid"
status=$?
cmd_pid=
exit "$status"
