#!/bin/sh
# Starts Quillmoor from its program folder, where it finds its skin, cursors and sample photos.
# The folder is found relative to this script, so the installation can live under any prefix.
here=$(dirname "$(readlink -f "$0")")
exec "$here/../lib/quillmoor/quillmoor" "$@"
