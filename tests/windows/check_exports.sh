#!/usr/bin/env bash
# Checks that a Windows DLL exports exactly the entry points of a symbols
# list (by name, nothing else), as its export table shows them.
# Usage: check_exports.sh DLL SYMBOLS_FILE [OBJDUMP]
set -euo pipefail
dll=$1 symbols=$2 objdump=${3:-x86_64-w64-mingw32-objdump}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

grep -v -e '^#' -e '^[[:space:]]*$' "$symbols" | sort -u >"$work/documented"
# The export table's name list: lines "[   n] Name" after its heading.
"$objdump" -p "$dll" | awk '/\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
  table && /^[[:space:]]*\[[[:space:]]*[0-9]+\]/ { print $NF; next }
  table { table = 0 }' | sort -u >"$work/exported"

if ! diff -u "$work/documented" "$work/exported" >"$work/diff"; then
  echo "exports of $(basename "$dll") differ from $(basename "$symbols") (- documented only, + exported only):"
  tail -n +4 "$work/diff" | grep '^[-+]'
  exit 1
fi
echo "$(wc -l <"$work/documented") entry points exported by $(basename "$dll"), nothing else"
