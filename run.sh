#!/usr/bin/env bash
# Installs what running Quillmoor needs on Debian 12, builds the program and its photo decoder, and starts it.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh run
exec build/quillmoor "$@"
