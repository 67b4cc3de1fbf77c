#!/usr/bin/env bash
# Installs what Quillmoor and its tests need on Debian 12, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh test
cd build
ctest --output-on-failure --timeout 600 "$@"
