#!/usr/bin/env bash
# Installs what is missing, builds and starts Tideloom.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec build/tideloom
