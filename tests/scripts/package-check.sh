#!/usr/bin/env bash
# Packs the build as scripts/package.sh does and checks the Debian package: what it installs,
# and that it depends on what running needs and never on a development package.
#   package-check.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
out=$(mktemp -d /tmp/tideloom-package.XXXXXX)
trap 'rm -rf "$out"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

(cd "$out" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >/dev/null)
deb=$(ls "$out"/tideloom_*.deb)
echo "built $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Each alternative of each dependency, one per line, without its version.
names=$(tr ',|' '\n\n' <<<"$depends" | sed -E 's/\(.*\)//; s/^ +//; s/ +$//' | grep -v '^$')
dev=$(grep -E -- '-dev$' <<<"$names" || true)
[[ -z "$dev" ]] || fail "depends on development packages: $dev"
for needed in libqt6core6 libqt6gui6 libqt6quick6 libqt6dbus6 libcurl4 libsqlite3-0 \
    libqt6keychain1 qml6-module-qtquick-controls xdg-utils; do
  grep -qx "$needed" <<<"$names" || fail "does not depend on $needed"
done
[[ $(dpkg-deb -f "$deb" Package) == tideloom ]] || fail "the package is not named tideloom"

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for path in ./usr/bin/tideloom ./usr/share/applications/app.tideloom.desktop.desktop \
    ./usr/share/metainfo/app.tideloom.desktop.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/app.tideloom.desktop.svg \
    ./usr/share/icons/hicolor/256x256/apps/app.tideloom.desktop.png; do
  grep -qx -- "$path" <<<"$contents" || fail "the package does not hold $path"
done

if [[ $failures -gt 0 ]]; then
  echo "$failures failed"
  exit 1
fi
echo "package checked"
