#!/usr/bin/env bash
# Checks that the shared library exports exactly the documented entry points
# and that the public header declares exactly those.
# Usage: check_symbols.sh LIBRARY SYMBOLS_FILE HEADER
set -euo pipefail
library=$1 symbols=$2 header=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

grep -v -e '^#' -e '^[[:space:]]*$' "$symbols" | sort -u >"$work/documented"

# Defined dynamic symbols, without their version suffix; the version node
# itself shows up as an absolute symbol and is not an entry point.
nm -D --defined-only "$library" | awk '$2 != "A" { sub(/@.*/, "", $3); print $3 }' |
  sort -u >"$work/exported"

# Declarations marked ZIRCONV_API (the macro's own definitions excluded).
grep -v '#define' "$header" | tr '\n' ' ' | grep -oE 'ZIRCONV_API[^;(]*\(' |
  sed -E 's/.*[ *]([A-Za-z_][A-Za-z_0-9]*)[[:space:]]*\($/\1/' | sort -u >"$work/declared"

status=0
report() { # name of the list compared, file
  if ! diff -u "$work/documented" "$2" >"$work/diff"; then
    echo "$1 differs from $(basename "$symbols") (- documented only, + $1 only):"
    tail -n +4 "$work/diff" | grep '^[-+]'
    status=1
  fi
}
report "exported symbols of $(basename "$library")" "$work/exported"
report "declarations in $(basename "$header")" "$work/declared"
[ "$status" -eq 0 ] && echo "$(wc -l <"$work/documented") entry points: exported and declared as documented"
exit "$status"
