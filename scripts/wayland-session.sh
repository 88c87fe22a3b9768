#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# A native Wayland desktop for the integration tests, on top of the private session of
# scripts/session.sh (session bus, AT-SPI bus, keyring; its X server only hosts KWin's
# window). Started afresh for CMD and torn down afterwards.
#
# Usage:
#   scripts/wayland-session.sh run sway|kwin [--] CMD [ARGS...]
#   scripts/wayland-session.sh check sway|kwin
#
# sway: headless (pixman renderer, one 1280x800 output), run as a throw-away system user
#   because it refuses to run as root. A virtual keyboard (wtype) stays connected for the
#   whole session: without a keyboard on the seat no window ever gets the focus. Ctrl+Alt+H
#   is bound to run `quorvel --rewrite` of the Quorvel running in the session (none running:
#   $QUORVEL_BIN, default the build's staged quorvel); since sway's own children belong to
#   that other user, who cannot reach this session's bus, the binding only writes a line into
#   a pipe and this script runs the command.
# kwin: kwin_wayland nested in a window of the private X server, with xdg-desktop-portal and
#   its KDE backend (GlobalShortcuts, RemoteDesktop) and KWin's own kglobalaccel.
#
# CMD gets WAYLAND_DISPLAY, XDG_SESSION_TYPE=wayland, XDG_CURRENT_DESKTOP, QUORVEL_WAYLAND
# (sway or kwin), SWAYSOCK (sway) and QUORVEL_HOST_DISPLAY (the X server, for driving KWin's
# window); DISPLAY is unset so that no program can fall back to X11.
#
# Exit status 77: this machine cannot run that compositor (missing, or no user for sway);
# the reason is printed. Environment: QUORVEL_SESSION_TIMEOUT (seconds per service, default
# 30), QUORVEL_SESSION_KEEP=1 (keep logs), QUORVEL_BUILD_DIR (the build under test, default
# build/ of this tree), QUORVEL_BIN, QUORVEL_WAYLAND_USER (default quorvel-wl).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/session-lib.sh
. "$here/session-lib.sh"

usage() {
  echo "usage: scripts/wayland-session.sh run sway|kwin [--] CMD [ARGS...] | check sway|kwin" >&2
  exit 2
}
[ $# -ge 2 ] || usage
mode=$1 compositor=$2
shift 2
case "$compositor" in sway | kwin) ;; *) usage ;; esac
case "$mode" in
  run)
    [ "${1:-}" = -- ] && shift
    [ $# -ge 1 ] || usage
    ;;
  check) [ $# -eq 0 ] || usage ;;
  *) usage ;;
esac

# A private session of its own around each compositor, even inside another one: programs
# that the session bus starts on demand (the portal and its backends) must not outlive one
# compositor into the next, nor carry the X session's environment.
if [ -z "${QUORVEL_WAYLAND_INNER:-}" ]; then
  export QUORVEL_WAYLAND_INNER=1
  exec bash "$here/session.sh" run -- bash "$here/wayland-session.sh" "$mode" "$compositor" "$@"
fi
unset QUORVEL_WAYLAND_INNER

say_as=wayland-session
skip() {
  say "skipped: $*"
  exit 77
}

wl_dir=$(mktemp -d "/tmp/quorvel-wl.XXXXXX") || exit 1
logs=$QUORVEL_SESSION_DIR/logs
log_glob='wl-*.log'
mkdir -p "$logs"
session_teardown() {
  if [ "${QUORVEL_SESSION_KEEP:-0}" = 1 ]; then
    cp -r "$wl_dir" "$logs/wayland-dir" 2>/dev/null
  fi
  rm -rf "$wl_dir"
}
session_traps

# What the session bus gives the programs it starts on demand: this session's desktop.
activation_env() {
  bus_activation_env "WAYLAND_DISPLAY=$WAYLAND_DISPLAY" "XDG_CURRENT_DESKTOP=$XDG_CURRENT_DESKTOP" \
    "XDG_SESSION_TYPE=wayland" "$@" || fail "cannot set the session bus's activation environment"
}

# The Quorvel under test: the build's staged one. On a fresh build the stage is only
# installed by the first test, after this session started, so a build directory names it
# whether or not it is there yet.
quorvel_bin=${QUORVEL_BIN:-}
if [ -z "$quorvel_bin" ]; then
  if [ -n "${QUORVEL_BUILD_DIR:-}" ]; then
    quorvel_bin=$QUORVEL_BUILD_DIR/stage/bin/quorvel
  elif [ -f "$here/../build/CMakeCache.txt" ]; then
    quorvel_bin=$here/../build/stage/bin/quorvel
  else
    quorvel_bin=quorvel
  fi
fi

host_display=${DISPLAY:-}

start_sway() {
  command -v sway >/dev/null || skip "sway is not installed (scripts/deps.sh test)"
  command -v wtype >/dev/null || skip "wtype is not installed (scripts/deps.sh test)"
  local user=${QUORVEL_WAYLAND_USER:-quorvel-wl}
  if ! id -u "$user" >/dev/null 2>&1; then
    [ "$(id -u)" -eq 0 ] || skip "sway does not run as root and there is no user $user to run it"
    # Another session may be creating it at the same moment.
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
      "$user" 2>"$logs/wl-useradd.log" || id -u "$user" >/dev/null 2>&1 ||
      skip "cannot create the user $user for sway: $(tail -n1 "$logs/wl-useradd.log")"
  fi
  if [ "$(id -u)" -ne 0 ] && [ "$(id -un)" != "$user" ]; then
    skip "running sway as $user needs root"
  fi
  chown "$user" "$wl_dir"
  chmod 700 "$wl_dir"
  mkfifo -m 600 "$wl_dir/bound"
  chown "$user" "$wl_dir/bound"
  cat >"$wl_dir/sway.conf" <<EOF
output HEADLESS-1 resolution 1280x800 position 0 0
xwayland disable
default_border pixel 2
focus_on_window_activation focus
bindsym Ctrl+Alt+h exec echo rewrite >$wl_dir/bound
EOF
  chown "$user" "$wl_dir/sway.conf"
  local runner=(runuser -u "$user" --)
  [ "$(id -u)" -ne 0 ] && runner=()
  start_service wl-sway.log "${runner[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin \
    HOME="$wl_dir" XDG_RUNTIME_DIR="$wl_dir" LANG="${LANG:-C.UTF-8}" \
    QUORVEL_SESSION_DIR="$QUORVEL_SESSION_DIR" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$wl_dir/sway.conf"
  local sway_pid=$service_pid
  socket_ready() { ls "$wl_dir"/wayland-[0-9] >/dev/null 2>&1 && ls "$wl_dir"/sway-ipc.*.sock; }
  wait_for "sway" "$sway_pid" socket_ready
  export WAYLAND_DISPLAY
  WAYLAND_DISPLAY=$(ls "$wl_dir"/wayland-[0-9] | head -n1)
  export SWAYSOCK
  SWAYSOCK=$(ls "$wl_dir"/sway-ipc.*.sock | head -n1)
  export XDG_CURRENT_DESKTOP=sway
  wait_for "sway IPC" "$sway_pid" swaymsg -t get_version
  # As on a sway desktop: no portal backend with GlobalShortcuts or RemoteDesktop (Debian's
  # wlr backend has neither). Without this, xdg-desktop-portal 1.16 falls back to the KDE
  # backend installed for the KWin session.
  mkdir -p "$wl_dir/portals"
  # QUORVEL_SWAY_PORTALS=kde: as where a KDE program brought in KDE's backend: the portal
  # then advertises GlobalShortcuts, but that backend serves it only inside Plasma.
  if [ "${QUORVEL_SWAY_PORTALS:-}" = kde ]; then
    cp /usr/share/xdg-desktop-portal/portals/kde.portal "$wl_dir/portals/" ||
      skip "xdg-desktop-portal-kde is not installed (scripts/deps.sh test)"
  fi
  activation_env XDG_DESKTOP_PORTAL_DIR="$wl_dir/portals"

  # The seat's keyboard. It sleeps for about 24 days: the session ends first.
  start_service wl-keyboard.log wtype -s 2000000000
  keyboard_ready() { swaymsg -t get_inputs | grep -q '"type": "keyboard"'; }
  wait_for "virtual keyboard" "$service_pid" keyboard_ready

  # What the binding asks for, run as this session's user, by the Quorvel that runs in the
  # session whichever build it comes from. The line itself is not used.
  (
    exec 9<>"$wl_dir/bound"
    while IFS= read -r _ <&9; do
      bin=$(readlink "/proc/$(owner_pid app.quorvel.Quorvel)/exe" 2>/dev/null)
      [ -x "$bin" ] || bin=$quorvel_bin
      env -u DISPLAY XDG_SESSION_TYPE=wayland QUORVEL_WAYLAND=sway "$bin" --rewrite \
        </dev/null >>"$logs/wl-bound-command.log" 2>&1 &
    done
  ) &
  pids+=($!)
}

start_kwin() {
  command -v kwin_wayland >/dev/null || skip "kwin_wayland is not installed (scripts/deps.sh test)"
  [ -n "$host_display" ] || fail "kwin needs the private session's X server"
  # The packaged binary carries a file capability (cap_sys_resource) that some kernels refuse
  # to grant (EPERM at exec); a copy has none. KWin's own QPA plugin wants the same file name.
  mkdir -p "$wl_dir/bin"
  cp "$(command -v kwin_wayland)" "$wl_dir/bin/kwin_wayland" || fail "cannot copy kwin_wayland"
  export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
  # KWin grants restricted protocols (fake input) to the program its desktop file names.
  local stage_share
  stage_share=$(dirname "$(dirname "$quorvel_bin")")/share
  # (the stage may be installed only after KWin started; KWin looks when a program connects)
  [[ $quorvel_bin == */* ]] && export XDG_DATA_DIRS="$stage_share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
  # Programs named in QUORVEL_KWIN_FAKE_INPUT get an entry that grants it. KWin reads the
  # entries once, when the first program connects: they must be there before.
  local exe apps=$XDG_DATA_HOME/applications
  mkdir -p "$apps"
  for exe in ${QUORVEL_KWIN_FAKE_INPUT:-}; do
    printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s\nNoDisplay=true\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n' \
      "$(basename "$exe")" "$exe" >"$apps/quorvel-test-$(basename "$exe").desktop"
  done
  local socket=wayland-quorvel
  start_service wl-kwin.log env DISPLAY="$host_display" QT_QPA_PLATFORM=xcb \
    "$wl_dir/bin/kwin_wayland" --x11-display "$host_display" --socket "$socket" --no-lockscreen \
    --width 1280 --height 800
  local kwin_pid=$service_pid
  kwin_ready() { [ -S "$XDG_RUNTIME_DIR/$socket" ] && has_owner org.kde.KWin; }
  wait_for "kwin_wayland" "$kwin_pid" kwin_ready
  export WAYLAND_DISPLAY=$socket
  activation_env

  local kde_portal=/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde
  [ -x "$kde_portal" ] || kde_portal=$(ls /usr/lib/*/libexec/xdg-desktop-portal-kde 2>/dev/null | head -n1)
  if [ -n "$kde_portal" ] && [ -x /usr/libexec/xdg-desktop-portal ]; then
    start_service wl-portal-kde.log env -u DISPLAY QT_QPA_PLATFORM=wayland "$kde_portal"
    wait_for "xdg-desktop-portal-kde" "$service_pid" has_owner org.freedesktop.impl.portal.desktop.kde
    start_service wl-portal.log env -u DISPLAY /usr/libexec/xdg-desktop-portal -r
    wait_for "xdg-desktop-portal" "$service_pid" has_owner org.freedesktop.portal.Desktop
  else
    say "no xdg-desktop-portal-kde: the session runs without portals"
  fi
}

case "$compositor" in
  sway) start_sway ;;
  kwin) start_kwin ;;
esac

export XDG_SESSION_TYPE=wayland QUORVEL_WAYLAND=$compositor QUORVEL_HOST_DISPLAY=$host_display
unset DISPLAY

if [ "$mode" = check ]; then
  {
    echo "WAYLAND_DISPLAY=$WAYLAND_DISPLAY"
    wayland-info 2>/dev/null | grep -oE "interface: '[a-z_0-9]+'" | sed "s/interface: //" | tr -d "'" |
      grep -E 'seat|data_control|virtual_keyboard|fake_input|xdg_wm_base' || true
    if [ "$compositor" = kwin ]; then
      gdbus introspect --session --dest org.freedesktop.portal.Desktop \
        --object-path /org/freedesktop/portal/desktop | grep -o 'org.freedesktop.portal.GlobalShortcuts' | head -n1
    fi
    echo "wayland-session: $compositor is up"
  } || fail "check failed"
  exit 0
fi

run_session_command "$@"
