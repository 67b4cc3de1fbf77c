#!/usr/bin/env bash
# Installs what Quillmoor needs on Debian 12, builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
exec build/quillmoor "$@"
