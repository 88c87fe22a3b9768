#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Installs the Debian packages Quorvel needs, only those that are missing.
# Usage: scripts/deps.sh [run|test]
set -euo pipefail

mode=${1:-test}

build_pkgs=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-declarative-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates
  qml6-module-qtqml-workerscript qml6-module-qtquick-shapes
  libatspi2.0-dev libxtst-dev libxfixes-dev libxres-dev libx11-dev libsecret-1-dev
  libcurl4-openssl-dev
  at-spi2-core gnome-keyring dbus dbus-x11
  libboost-dev libssl-dev
  libwayland-dev libxkbcommon-dev plasma-wayland-protocols qt6-wayland
)
test_pkgs=(
  qml6-module-qttest
  xvfb openbox xdotool xclip x11-utils imagemagick
  zenity tk gtk-4-examples qml-qt6
  xterm termit pterm x11-apps xfce4-settings mousepad
  clang clang-format libclang-rt-14-dev libbenchmark-dev
  libglib2.0-bin iproute2 fonts-dejavu-core openssl
  trayer haskell-status-notifier-item-utils desktop-file-utils libsecret-tools
  sway kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde qtwayland5
  wl-clipboard wtype foot sakura grim wayland-utils
)

pkgs=("${build_pkgs[@]}")
[ "$mode" = test ] && pkgs+=("${test_pkgs[@]}")

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
# Another package manager may hold the lock (unattended upgrades after boot, a parallel
# build): wait for it rather than fail.
lock_wait=(-o DPkg::Lock::Timeout=900)
"${sudo_cmd[@]}" apt-get "${lock_wait[@]}" update -qq
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "${lock_wait[@]}" install -y -qq \
  --no-install-recommends "${missing[@]}"
