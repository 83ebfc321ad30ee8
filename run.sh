#!/usr/bin/env bash
# Installs what is missing, builds, and starts the reader on the bundled
# sample library, with the dictionary reachable for its look-up command.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh

kv_install
kv_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo

# The reader finds the dictionary through the values the dictionary writes
# into the (per-user) registry when it starts. When this build's dictionary
# has never run, start it once beside the reader and give it a moment to
# register, so that the reader's look-up works on the first run too.
zanpel="$(pwd -P)/build/dictionary/Zanpel"
config="${XDG_CONFIG_HOME:-}"
[[ "$config" == /* ]] || config="$HOME/.config"
key="${KV_REGISTRY_ROOT:-$config/kv-registry}/software/torv/zanpel.reg"
if [ -x "$zanpel" ] && ! grep -qF "$zanpel" "$key" 2>/dev/null; then
  echo "Starting the dictionary once, so that the reader can hand words to it."
  "$zanpel" >/dev/null 2>&1 &
  for _ in $(seq 50); do
    grep -qF "$zanpel" "$key" 2>/dev/null && break
    sleep 0.2
  done
fi

# The argument names the library: a sub-folder of the reader's folder.
exec build/reader/Kirvan "${1:-library/}"
