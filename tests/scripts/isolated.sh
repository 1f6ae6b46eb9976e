#!/usr/bin/env bash
# Runs one test program in its own world: a scratch HOME and XDG directories, a private
# session bus with no activatable services, an unlocked gnome-keyring serving the Secret
# Service on it, and Qt's offscreen platform unless a display is asked for.
#   isolated.sh [--no-keyring] [--xvfb] PROGRAM [ARGS...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
keyring=1
xvfb=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --no-keyring) keyring=0; shift ;;
    --xvfb) xvfb=1; shift ;;
    *) break ;;
  esac
done
scratch=$(mktemp -d /tmp/tideloom-test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/runtime" "$scratch/data" "$scratch/config" "$scratch/cache"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" XDG_DATA_HOME="$scratch/data" \
  XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache" TIDELOOM_TEST_SCRATCH="$scratch"
unset DISPLAY WAYLAND_DISPLAY
if [[ $xvfb == 0 ]]; then export QT_QPA_PLATFORM=offscreen; fi

inner() {
  if [[ $keyring == 1 ]]; then
    eval "$(printf 'tideloom-test-password' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
    export GNOME_KEYRING_CONTROL
  fi
  local status=0
  if [[ $xvfb == 1 ]]; then
    xvfb-run -a -s '-screen 0 1920x1080x24' "$@" || status=$?
  else
    "$@" || status=$?
  fi
  if [[ $keyring == 1 ]]; then pkill -u "$(id -u)" -f "gnome-keyring-daemon.*--components=secrets" -P $$ 2>/dev/null || true; fi
  return $status
}
export -f inner
export keyring xvfb
exec dbus-run-session --config-file="$here/session-bus.conf" -- bash -c 'inner "$@"' inner "$@"
