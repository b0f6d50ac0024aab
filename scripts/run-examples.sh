#!/usr/bin/env bash
# The main job on the bundled examples. Each step is added as the tool chain grows.
set -eu
cd "$(dirname "$0")/.."
DIST=build/dist
echo "Start folder $DIST:"
(cd "$DIST" && find . -mindepth 1 \( -name '*.so' -o -type f -executable -o -type d \) | sort)
