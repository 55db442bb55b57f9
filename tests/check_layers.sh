#!/usr/bin/env bash
# Every folder of the library includes only itself and the folders below it,
# so the include graph between folders has no cycle.
# Usage: check_layers.sh SOURCE_DIR
set -euo pipefail
cd "$1"
declare -A allowed=(
  [params]="params"
  [xtb]="xtb"
  [core]="core"
  [input]="input core params"
  [devices]="devices core params"
  [plot]="plot devices core params xtb"
  [dialogs]="dialogs plot devices core params xtb"
  [app]="app dialogs plot devices input core params xtb"
)
status=0
for dir in "${!allowed[@]}"; do
  while IFS=: read -r file _ inc; do
    target=${inc#*\"}
    target=${target%%/*}
    if [[ " ${allowed[$dir]} " != *" $target "* ]]; then
      echo "$file includes ${inc#*include } (a $target/ header, above $dir/)"
      status=1
    fi
  done < <(grep -Hn '^#include "' "$dir"/*.cpp "$dir"/*.h 2>/dev/null || true)
done
exit $status
