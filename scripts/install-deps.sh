#!/usr/bin/env bash
# Installs every Debian package the build, the app, the tests and the packaging need (as root,
# non-interactive). The colour emoji font is for the running app: without it emoji in messages
# show as empty boxes.
set -eu
packages=(
  qt6-base-dev qt6-declarative-dev qml6-module-qtquick qml6-module-qtquick-controls
  qml6-module-qtquick-layouts qml6-module-qtquick-shapes qml6-module-qtquick-window
  qml6-module-qtqml-workerscript qml6-module-qtquick-templates qt6-svg-dev
  qtkeychain-qt6-dev qcoro-qt6-dev libcurl4-openssl-dev libsqlite3-dev nlohmann-json3-dev
  libcpp-httplib-dev libssl-dev pkg-config cmake ninja-build g++ libgtest-dev libbenchmark-dev ca-certificates
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools procps fonts-dejavu-core
  openssl xdg-utils
  fonts-noto-color-emoji
  desktop-file-utils appstream dpkg-dev file trayer
  clang-format qt6-declarative-dev-tools
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
