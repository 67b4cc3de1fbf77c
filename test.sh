#!/usr/bin/env bash
# Installs what Quillmoor needs on Debian 12, builds it and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
cd build
ctest --output-on-failure --timeout 600 "$@"
