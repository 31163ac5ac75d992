#!/usr/bin/env bash
# Installs the Windows build into a temporary prefix and checks what a host
# takes from it: bin/zirconv.dll (stripped, unless built for Debug),
# lib/zirconv.dll.a and lib/zirconv.def, include/zirconv.h. Then builds a C99
# host against the prefix alone, through the import library, and runs it
# under Wine with the DLL found in bin/.
# Usage: check_install.sh CMAKE BUILD_DIR C_COMPILER OBJDUMP BUILD_TYPE HOST_SOURCE [WINE]
set -euo pipefail
cmake=$1 build=$2 cc=$3 objdump=$4 type=$5 host=$6 wine=${7:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
status=0
for file in bin/zirconv.dll lib/zirconv.dll.a lib/zirconv.def include/zirconv.h; do
  [ -f "$prefix/$file" ] || { echo "$file was not installed"; status=1; }
done
[ "$status" -eq 0 ] || exit 1
if [ "$type" != Debug ] && "$objdump" -h "$prefix/bin/zirconv.dll" | grep -q '\.debug_'; then
  echo "bin/zirconv.dll of a $type build still holds debug information"
  exit 1
fi

"$cc" -std=c99 -pedantic -Wall -Wextra -Werror -I"$prefix/include" "$host" \
  -L"$prefix/lib" -lzirconv -o "$work/host.exe"
if [ -n "$wine" ]; then
  WINEPATH="$(winepath -w "$prefix/bin")" "$wine" "$work/host.exe"
fi
echo "installed: bin/zirconv.dll, lib/zirconv.dll.a, lib/zirconv.def, include/zirconv.h"
