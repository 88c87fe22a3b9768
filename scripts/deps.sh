#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Installs the Debian packages Quorvel needs, only those that are missing, in one line per
# step and a count while installing; apt's own output goes to a log named on failure.
# When another package manager holds the package database (unattended upgrades after
# boot, a software centre), it says who and waits for it.
#
# Usage: scripts/deps.sh [run|test]
# Environment: QUORVEL_LOCK_TIMEOUT (seconds to wait for the lock, default 900),
# QUORVEL_DEPS_LOG (default: a file under ${XDG_STATE_HOME:-~/.local/state}/quorvel).
set -euo pipefail

mode=${1:-test}

build_pkgs=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-declarative-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates
  qml6-module-qtqml-workerscript qml6-module-qtquick-shapes
  libatspi2.0-dev libxtst-dev libxfixes-dev libxres-dev libx11-dev libsecret-1-dev libglib2.0-dev
  libcurl4-openssl-dev
  at-spi2-core gnome-keyring dbus dbus-x11
  libboost-dev libssl-dev
  libwayland-dev libwayland-bin libxkbcommon-dev plasma-wayland-protocols qt6-wayland
  help2man librsvg2-bin
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
)
test_pkgs=(
  qml6-module-qttest
  xvfb openbox xdotool xclip x11-utils x11-xserver-utils imagemagick
  zenity tk gtk-4-examples qml-qt6
  xterm termit pterm x11-apps xfce4-settings mousepad
  emacs-gtk geany libvte-2.91-0 kate konsole-kpart
  clang clang-format libclang-rt-14-dev libbenchmark-dev
  libglib2.0-bin iproute2 fonts-dejavu-core openssl
  trayer haskell-status-notifier-item-utils desktop-file-utils libsecret-tools dbus-bin
  sway kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde qtwayland5
  wl-clipboard wtype foot sakura grim wayland-utils
  dunst
  gnome-shell mutter gjs gnome-settings-daemon xdg-desktop-portal-gnome gnome-screenshot
  gedit gnome-text-editor
  debhelper dpkg-dev fakeroot lintian appstream
  gdb  # Qt Test prints the stacks of a hung or crashed test through it
)

pkgs=("${build_pkgs[@]}")
[ "$mode" = test ] && pkgs+=("${test_pkgs[@]}")

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

say() { echo "deps: $*"; }
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
timeout_s=${QUORVEL_LOCK_TIMEOUT:-900}
state=${XDG_STATE_HOME:-$HOME/.local/state}/quorvel
log=${QUORVEL_DEPS_LOG:-$state/deps.log}
mkdir -p "$(dirname "$log")"
: >"$log"

# apt and dpkg lock these with fcntl(2) record locks, which lslocks lists with their holder.
locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock
  /var/cache/apt/archives/lock)
lock_holder() {
  local pid cmd path l
  while read -r pid cmd path; do
    for l in "${locks[@]}"; do
      [ "$path" = "$l" ] && [ "$pid" != $$ ] && { echo "$cmd (pid $pid)"; return 0; }
    done
  done < <("${sudo_cmd[@]}" lslocks -n -r -o PID,COMMAND,PATH 2>/dev/null)
  return 1
}
# Waits until no other program holds the package database, saying once who does.
wait_for_lock() {
  local holder deadline=$((SECONDS + timeout_s))
  holder=$(lock_holder) || return 0
  say "waiting for the package database: $holder holds it (up to ${timeout_s} s)…"
  while holder=$(lock_holder); do
    if [ $SECONDS -ge $deadline ]; then
      say "gave up after ${timeout_s} s: $holder still holds the package database (QUORVEL_LOCK_TIMEOUT sets the wait)" >&2
      exit 1
    fi
    sleep 1
  done
}
failed() {
  echo "deps: $1 failed; apt's output ends with:" >&2
  tail -n 15 "$log" >&2
  echo "deps: the whole output is in $log" >&2
  exit 1
}

# apt waits for the lock as well, for a program that takes it between the check and apt.
apt=("${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$timeout_s")

wait_for_lock
say "updating the package lists…"
"${apt[@]}" update >>"$log" 2>&1 || failed "apt-get update"

wait_for_lock
count=${#missing[@]}
first=("${missing[@]:0:4}")
more=
[ "$count" -gt 4 ] && more=", …"
noun=packages
[ "$count" -eq 1 ] && noun=package
say "installing $count $noun (${first[*]}$more)"
# apt reports its progress on the status descriptor: "dlstatus:…" while downloading,
# "pmstatus:<package>:<percent>:<what>" while unpacking and setting up.
tty=0
[ -t 1 ] && tty=1
shown=-1
progress() {
  local kind rest pct phase step
  while IFS=: read -r kind _ pct rest; do
    case "$kind" in
      dlstatus) phase=downloading ;;
      pmstatus) phase="installing" ;;
      *) continue ;;
    esac
    pct=${pct%%.*}
    [[ "$pct" =~ ^[0-9]+$ ]] || continue
    if [ $tty = 1 ]; then
      printf '\rdeps: %s %d%%   ' "$phase" "$pct"
    else
      # In a log: a line at every quarter.
      step="$phase $((pct / 25 * 25))"
      [ "$step" != "$shown" ] && { say "$phase $((pct / 25 * 25))%"; shown=$step; }
    fi
  done
  [ $tty = 1 ] && printf '\n'
  return 0
}
if ! "${apt[@]}" -o APT::Status-Fd=3 install -y --no-install-recommends "${missing[@]}" \
  3>&1 >>"$log" 2>&1 | progress; then
  failed "apt-get install"
fi
say "installed $count $noun"
