#!/usr/bin/env bash
# Installs what is missing, builds, and starts the reader on the bundled
# sample library, with the dictionary beside it.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh

kv_install
kv_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo

if [ ! -x build/reader/Kirvan ]; then
  if [ -x build/dictionary/Zanpel ]; then
    echo "The reader's main window is not built yet; starting the dictionary."
    exec build/dictionary/Zanpel "$@"
  fi
  echo "The reader's main window is not built yet; only the test suite runs (./test.sh)."
  exit 0
fi
exec build/reader/Kirvan "$@"
