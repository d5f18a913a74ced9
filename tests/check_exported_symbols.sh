#!/usr/bin/env bash
# A plug-in binary exports exactly its format's entry points: usage: check_exported_symbols.sh BINARY NAME...
set -euo pipefail
binary=$1
shift
expected=$(printf '%s\n' "$@" | sort)
# Defined symbols that are not local; the version script's own node name is not a symbol.
exported=$(readelf -W --dyn-syms "$binary" | awk 'NR > 3 && $7 != "UND" && $5 != "LOCAL" && $4 != "SECTION" && $8 != "" { sub(/@.*/, "", $8); print $8 }' | sort -u)
if [[ "$exported" != "$expected" ]]; then
  echo "$binary exports:"
  echo "$exported"
  echo "expected only:"
  echo "$expected"
  exit 1
fi
