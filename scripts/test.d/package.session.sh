#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# In the private desktop session, Quorvel installed into a scratch prefix:
# - D-Bus activation: with Quorvel not running, a program calls humanizeSelectedText; the
#   session bus starts the installed Quorvel from its service file, the call is answered,
#   and the text reaches the popup;
# - login: the autostart entry's Exec line starts Quorvel.
# Quorvel runs with a HOME of its own here, so the integration tests after this step find
# the session as it was; the service file is withdrawn again at the end.
set -uo pipefail

# shellcheck source=scripts/session-lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/../session-lib.sh"

build=${QUORVEL_BUILD_DIR:?}
session=${QUORVEL_SESSION_DIR:?run inside scripts/session.sh}
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-activation.XXXXXX")
prefix=$work/prefix
home=$work/home
services=${XDG_DATA_HOME:?}/dbus-1/services
service_copy=$services/app.quorvel.Quorvel.service
name=app.quorvel.Quorvel
path=/app/quorvel/Quorvel
quorvel_pid=

say_as=activation
running() { [ -n "$(owner_pid "$name")" ]; }
# The environment of activated programs: Quorvel gets the scratch HOME, then the session's.
activation_env() {
  bus_activation_env "HOME=$1" "XDG_CONFIG_HOME=$1/.config" "XDG_DATA_HOME=$1/.local/share" \
    "XDG_STATE_HOME=$1/.local/state" "XDG_CACHE_HOME=$1/.cache"
}
stop_quorvel() {
  local pid
  pid=$(owner_pid "$name")
  [ -n "$pid" ] || return 0
  "$prefix/bin/quorvel" --quit >/dev/null 2>&1
  wait_until 10 bash -c "! kill -0 $pid 2>/dev/null" || { say "Quorvel (pid $pid) did not quit; killing it"; kill -KILL "$pid" 2>/dev/null; }
}
cleanup() {
  stop_quorvel
  rm -f "$service_copy"
  activation_env "$HOME_SAVED"
  bus_call ReloadConfig >/dev/null 2>&1
  rm -rf "$work"
}
HOME_SAVED=$HOME
trap cleanup EXIT

failures=0
fail() { say "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; exit 1; }
mkdir -p "$home/.config" "$home/.local/share" "$home/.local/state" "$home/.cache" "$services"
chmod 700 "$home"
activation_env "$home"

# --- D-Bus activation -----------------------------------------------------------------------
running && { say "Quorvel already runs in this session; cannot check activation"; exit 1; }
cp "$prefix/share/dbus-1/services/app.quorvel.Quorvel.service" "$service_copy"
bus_call ReloadConfig >/dev/null
grep -qx "Exec=$prefix/bin/quorvel" "$service_copy" || fail "the service file names $(grep ^Exec= "$service_copy")"
log=$session/logs/dbus.log
mark=$(wc -l <"$log")
text="Activation check $(date +%s%N)"
if reply=$(gdbus call --session --timeout 30 --dest "$name" --object-path "$path" \
  --method app.quorvel.Quorvel.humanizeSelectedText "$text" "" 2>&1); then
  echo "==> humanizeSelectedText answered $reply with Quorvel not running"
else
  fail "the call that should start Quorvel failed: $reply"
fi
pid=$(owner_pid "$name")
if [ -z "$pid" ]; then
  fail "no Quorvel owns $name after the call"
else
  exe=$(readlink "/proc/$pid/exe")
  [ "$exe" = "$prefix/bin/quorvel" ] || fail "$name is owned by $exe, not the installed Quorvel"
  # The activated Quorvel writes to the bus daemon's output: the text reached the popup.
  got_text() { tail -n +"$((mark + 1))" "$log" | grep -qF "Got text from service: $text"; }
  wait_until 15 got_text || fail "the activated Quorvel did not take the text (see $log)"
fi
stop_quorvel
rm -f "$service_copy"
bus_call ReloadConfig >/dev/null

# --- Autostart ----------------------------------------------------------------------------
entry=$prefix/etc/xdg/autostart/app.quorvel.Quorvel.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ -n "$exec_line" ] || fail "the autostart entry has no Exec line"
grep -q '^Hidden=true' "$entry" && fail "the autostart entry is hidden"
read -r -a argv <<<"$exec_line"
# A session manager runs the line with the session's environment, detached.
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
  XDG_STATE_HOME=$home/.local/state XDG_CACHE_HOME=$home/.cache \
  setsid "${argv[@]}" >"$work/autostart.log" 2>&1 </dev/null &
quorvel_pid=$!
if wait_until 20 running; then
  exe=$(readlink "/proc/$(owner_pid "$name")/exe")
  [ "$exe" = "$prefix/bin/quorvel" ] || fail "after autostart $name is owned by $exe"
  echo "==> the autostart entry's Exec line started $exe"
else
  fail "the autostart entry's Exec line ($exec_line) started no Quorvel; its output: $(tail -n 5 "$work/autostart.log")"
fi
stop_quorvel
wait "$quorvel_pid" 2>/dev/null

[ $failures -eq 0 ] || exit 1
echo "==> D-Bus activation and autostart passed"
