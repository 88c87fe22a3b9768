#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# A private, throw-away desktop session for the integration tests:
# Xvfb + openbox + a session bus + the AT-SPI bus + an unlocked GNOME Keyring,
# with a fresh HOME and XDG directories. Several sessions can run side by side.
#
# Usage:
#   scripts/session.sh run [--] CMD [ARGS...]   run CMD inside a session, exit with its status
#   scripts/session.sh check                    start a session and check that its services answer
#
# The session gets its own network namespace with only a loopback interface
# when the kernel allows it, so concurrent sessions can all serve the fixed
# test port and nothing inside reaches the outside network.
#
# Environment:
#   QUORVEL_SESSION_TIMEOUT   seconds to wait for each service (default 30)
#   QUORVEL_SESSION_KEEP=1    keep the session's directory (logs) after it ends
#   QUORVEL_SESSION_NET=host  stay in the caller's network namespace
set -uo pipefail

# shellcheck source=scripts/session-lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/session-lib.sh"

# Re-enter this script inside a private network namespace. Each step execs,
# so the pid (and signal delivery) stays the same.
if [ -z "${QUORVEL_SESSION_NETNS:-}" ] && [ "${QUORVEL_SESSION_NET:-}" != host ]; then
  export QUORVEL_SESSION_NETNS=1
  ip_cmd=$(command -v ip || echo /usr/sbin/ip)
  if [ ! -x "$ip_cmd" ]; then
    : # no iproute2: cannot raise lo in a new namespace
  elif [ "$(id -u)" -eq 0 ]; then
    unshare --net true 2>/dev/null &&
      exec unshare --net -- sh -c 'ip=$0; "$ip" link set lo up && exec "$@"' \
        "$ip_cmd" "$BASH" "$0" "$@"
  else
    # Raising lo needs root in a user namespace; the inner one maps us back to our own ids.
    unshare --map-root-user --net true 2>/dev/null &&
      exec unshare --map-root-user --net -- sh -c \
        'ip=$0 u=$1 g=$2; shift 2; "$ip" link set lo up &&
         exec unshare --map-user="$u" --map-group="$g" -- "$@"' \
        "$ip_cmd" "$(id -u)" "$(id -g)" "$BASH" "$0" "$@"
  fi
  say "no private network namespace here; sharing the host's"
fi

usage() {
  echo "usage: scripts/session.sh run [--] CMD [ARGS...] | scripts/session.sh check" >&2
  exit 2
}

[ $# -ge 1 ] || usage
mode=$1
shift
case "$mode" in
  run)
    [ "${1:-}" = -- ] && shift
    [ $# -ge 1 ] || usage
    ;;
  check) [ $# -eq 0 ] || usage ;;
  *) usage ;;
esac

say_as=session

# Unix socket paths are limited to 108 bytes; a long TMPDIR would break the bus.
base=${TMPDIR:-/tmp}
[ ${#base} -gt 60 ] && base=/tmp
session_dir=$(mktemp -d "$base/quorvel-session.XXXXXX") || exit 1
logs=$session_dir/logs
mkdir -p "$logs"

# Every process started from here carries this variable, so the final sweep
# also finds what the services spawned on their own (bus-activated daemons,
# forked keyring daemons, leftovers of CMD).
export QUORVEL_SESSION_DIR=$session_dir

session_pids() {
  local d p
  for d in /proc/[0-9]*; do
    p=${d#/proc/}
    [ "$p" = $$ ] && continue
    [ "$p" = "${BASHPID:-}" ] && continue
    grep -qzx "QUORVEL_SESSION_DIR=$session_dir" "$d/environ" 2>/dev/null && echo "$p"
  done
}

session_teardown() {
  local rest
  mapfile -t rest < <(session_pids)
  [ ${#rest[@]} -gt 0 ] && stop_pids "${rest[@]}"
  if [ "${QUORVEL_SESSION_KEEP:-0}" = 1 ]; then
    say "kept $session_dir"
  else
    rm -rf "$session_dir"
  fi
}
session_traps

# Only the session's own variables reach CMD; nothing points at the caller's desktop.
unset WAYLAND_DISPLAY XAUTHORITY SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS \
  GNOME_KEYRING_CONTROL GNOME_KEYRING_PID SSH_AUTH_SOCK DESKTOP_SESSION XDG_SESSION_ID \
  XDG_SEAT XDG_VTNR XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP QT_QPA_PLATFORM \
  QT_ACCESSIBILITY NO_AT_BRIDGE GTK_MODULES GSETTINGS_BACKEND

export HOME=$session_dir/home
export XDG_RUNTIME_DIR=$session_dir/runtime
export XDG_CONFIG_HOME=$HOME/.config
export XDG_DATA_HOME=$HOME/.local/share
export XDG_CACHE_HOME=$HOME/.cache
export XDG_STATE_HOME=$HOME/.local/state
export XDG_SESSION_TYPE=x11
# Target programs take non-ASCII text from argv and the environment.
[ -z "${LC_ALL:-}${LANG:-}" ] && export LANG=C.UTF-8
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/keyrings" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
chmod 700 "$HOME"

need() { command -v "$1" >/dev/null 2>&1 || fail "$1 is missing (run scripts/deps.sh test)"; }
for tool in Xvfb openbox xprop dbus-daemon gdbus gnome-keyring-daemon; do need "$tool"; done
launcher=/usr/libexec/at-spi-bus-launcher
registryd=/usr/libexec/at-spi2-registryd
[ -x "$launcher" ] || fail "$launcher is missing (run scripts/deps.sh test)"

# --- X server: it picks a free display itself and writes its number once it accepts clients.
start_service xvfb.log Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset \
  3>"$session_dir/display"
display_ready() { grep -q '^[0-9][0-9]*$' "$session_dir/display"; }
wait_for "Xvfb" "$service_pid" display_ready
export DISPLAY=:$(head -n1 "$session_dir/display")

# --- Session bus.
# No notification server: the bus would start Debian's dunst for the first program that sends
# a notification, and it would stay on screen through every later test. Tests that want one
# start it themselves (tests/support/NotificationServer.h); this entry stands in front of the
# installed one, so that asking the bus to start a server fails at once.
mkdir -p "$XDG_DATA_HOME/dbus-1/services"
printf '[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/bin/false\n' \
  >"$XDG_DATA_HOME/dbus-1/services/org.freedesktop.Notifications.service"
export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
start_service dbus.log dbus-daemon --session --nofork --nopidfile --nosyslog \
  --address="$DBUS_SESSION_BUS_ADDRESS"
wait_for "session bus" "$service_pid" bus_call GetId

# --- Window manager (EWMH). It announces itself through _NET_SUPPORTING_WM_CHECK.
start_service openbox.log openbox --sm-disable
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_for "openbox" "$service_pid" wm_ready

# --- AT-SPI bus. Started by hand so that it is ours; a GetAddress before the
# launcher owns its name would bus-activate a second one.
start_service at-spi.log "$launcher" --launch-immediately
launcher_pid=$service_pid
wait_for "AT-SPI bus launcher" "$launcher_pid" has_owner org.a11y.Bus
a11y_address() {
  gdbus call --session --timeout 5 --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.a11y.Bus.GetAddress | sed -n "s/^('\(.*\)',)\$/\1/p"
}
a11y_ready() { [ -n "$(a11y_address)" ]; }
wait_for "AT-SPI bus address" "$launcher_pid" a11y_ready
a11y_bus=$(a11y_address)

# The registry is normally bus-activated on the accessibility bus at first use;
# poke it so it is there before CMD, and start it by hand if activation fails.
registry_owned() {
  gdbus call --address "$a11y_bus" --timeout 5 --dest org.freedesktop.DBus \
    --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner \
    org.a11y.atspi.Registry | grep -q true
}
gdbus call --address "$a11y_bus" --timeout 10 --dest org.freedesktop.DBus \
  --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.StartServiceByName \
  org.a11y.atspi.Registry 0 >"$logs/registry-activation.log" 2>&1
if ! registry_owned; then
  [ -x "$registryd" ] || fail "$registryd is missing"
  start_service registryd.log "$registryd"
  wait_for "AT-SPI registry" "$service_pid" registry_owned
fi

# --- GNOME Keyring, unlocked with a throw-away password (an empty one makes it
# try to open a prompt). It forks into the background and prints its variables.
keyring_password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
keyring_env=$(printf '%s' "$keyring_password" |
  timeout "$timeout_s" gnome-keyring-daemon --unlock --components=secrets 2>"$logs/keyring.log") ||
  fail "gnome-keyring-daemon did not start"
# Tests that lock the keyring answer its unlock prompt as the user would, with this password.
(umask 077 && printf '%s' "$keyring_password" >"$session_dir/keyring-password")
export QUORVEL_KEYRING_PASSWORD_FILE=$session_dir/keyring-password
unset keyring_password
while IFS= read -r line; do
  case "$line" in
    [A-Z_]*=*) export "${line%%=*}=${line#*=}" ;;
  esac
done <<<"$keyring_env"
wait_for "keyring" 0 has_owner org.freedesktop.secrets
keyring_pid=$(owner_pid org.freedesktop.secrets)
[ -n "$keyring_pid" ] && pids+=("$keyring_pid")
default_collection() {
  gdbus call --session --timeout 5 --dest org.freedesktop.secrets \
    --object-path /org/freedesktop/secrets --method org.freedesktop.Secret.Service.ReadAlias default |
    grep -q "/org/freedesktop/secrets/collection/"
}
wait_for "keyring default collection" 0 default_collection

export QUORVEL_TEST_SESSION=1

if [ "$mode" = check ]; then
  {
    echo "DISPLAY=$DISPLAY" &&
      xprop -root _NET_SUPPORTING_WM_CHECK &&
      xprop -root _NET_ACTIVE_WINDOW &&
      echo "AT-SPI bus: $(a11y_address)" &&
      gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
        --method org.freedesktop.DBus.Properties.Get org.a11y.Status IsEnabled &&
      registry_owned && echo "AT-SPI registry: running" &&
      gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
        --method org.freedesktop.Secret.Service.ReadAlias default &&
      gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
        --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Service Collections &&
      echo "session: all services answer"
  } || fail "check failed"
  exit 0
fi

run_session_command "$@"
