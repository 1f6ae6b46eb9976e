#!/usr/bin/env bash
# Builds a release of Tideloom and packs it as a Debian package:
#   build-package/tideloom_<version>_<arch>.deb   (install with: apt-get install ./tideloom_*.deb)
# Extra CMake options pass through.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDELOOM_BUILD_TESTS=OFF "$@" >/dev/null
cmake --build build-package -j"$(nproc)"
(cd build-package && cpack -G DEB >/dev/null)
ls -1 build-package/tideloom_*.deb
