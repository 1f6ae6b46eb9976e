#!/usr/bin/env bash
# Builds the whole-process benchmarks in Release and prints their figures (see measure.py):
#   bench/run.sh [startup|idle|views|all]...
# They run in a world of their own, as a desktop session would offer it: a private session bus
# with an unlocked keyring, an X server with a 1280x800 screen, scratch home directories.
# Figures only; nothing here passes or fails. Build directory: $TIDELOOM_BENCH_BUILD, default
# build-bench/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=$(realpath -m "${TIDELOOM_BENCH_BUILD:-build-bench}")
scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDELOOM_BUILD_BENCH=ON \
  -DTIDELOOM_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tideloom tideloom_bench_empty_window \
  tideloom_bench_first_frame tideloom_bench_seed tideloom_bench_views

scratch=$(mktemp -d /tmp/tideloom-bench-session.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime"
unset DISPLAY WAYLAND_DISPLAY

session() {
  eval "$(printf 'tideloom-bench-password' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
  export GNOME_KEYRING_CONTROL
  xvfb-run -a -s '-screen 0 1280x800x24' python3 "$@"
}
export -f session
# The keyring daemon leaves with the bus when the session ends.
dbus-run-session --config-file="$root/tests/scripts/session-bus.conf" -- \
  bash -c 'session "$@"' session "$root/bench/measure.py" "$build" "$@"
