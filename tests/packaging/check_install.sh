#!/usr/bin/env bash
# Installs the built library into a temporary prefix and builds two small
# consumers against it, one in C99 and one in C++, through find_package and
# through pkg-config, then runs them.
# Usage: check_install.sh BUILD_DIR C_COMPILER CXX_COMPILER [SANITIZE]
set -euo pipefail
build=$1 cc=$2 cxx=$3 sanitize=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
flags=()
[ -n "$sanitize" ] && flags=("-fsanitize=$sanitize")

step() { echo "== $*"; }

step "install into $prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
lib=$(find "$prefix" -name 'libzirconv.so.1.2.0')
[ -n "$lib" ] || { echo "libzirconv.so.1.2.0 was not installed"; exit 1; }
libdir=$(dirname "$lib")
soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libzirconv.so.1 ] || { echo "soname is '$soname', not libzirconv.so.1"; exit 1; }
for link in libzirconv.so libzirconv.so.1; do
  [ -L "$libdir/$link" ] || { echo "$link is missing beside the library"; exit 1; }
done
[ -f "$prefix/include/zirconv.h" ] || { echo "zirconv.h was not installed"; exit 1; }

# Under a sanitizer the runtime intercepts dlopen, which then searches the
# sanitizer library's run path rather than the program's: the check means
# something only in a plain build.
if [ -x "$build/zirconv-convert" ] && [ -z "$sanitize" ]; then
  step "the example host, installed with the library, finds it by its run path"
  convert=$prefix/bin/zirconv-convert
  [ -x "$convert" ] || { echo "zirconv-convert was not installed into bin/"; exit 1; }
  env -u LD_LIBRARY_PATH "$convert" -q "$here/../../examples/data/landscape.jpg" "$work/landscape.tif"
  [ -s "$work/landscape.tif" ] || { echo "the installed zirconv-convert wrote nothing"; exit 1; }
fi

step "consumers through find_package(ZirConv)"
cmake -S "$here/consumer" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_C_FLAGS="${flags[*]:-}" -DCMAKE_CXX_FLAGS="${flags[*]:-}" >"$work/configure.log" ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$work/cmake" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
mkdir -p "$work/scratch"
"$work/cmake/consumer_c" "$work/scratch"
"$work/cmake/consumer_cxx"

step "find_package(ZirConv 2.0) is refused by the version file"
if cmake -S "$here/consumer" -B "$work/cmake2" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DZIRCONV_WANTED_VERSION=2.0 >/dev/null 2>&1; then
  echo "a 1.x package was accepted for version 2.0"
  exit 1
fi

step "consumers through pkg-config"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
[ "$(pkg-config --modversion zirconv)" = 1.2.0 ] || { echo "zirconv.pc has the wrong version"; exit 1; }
read -r -a pc_flags <<<"$(pkg-config --cflags --libs zirconv)"
"$cc" -std=c99 -pedantic -Wall -Wextra -Werror "${flags[@]}" "$here/consumer/consumer.c" \
  "${pc_flags[@]}" -o "$work/pc_consumer_c"
"$cxx" -std=c++17 -pedantic -Wall -Wextra -Werror "${flags[@]}" "$here/consumer/consumer.cpp" \
  "${pc_flags[@]}" -o "$work/pc_consumer_cxx"
LD_LIBRARY_PATH="$libdir" "$work/pc_consumer_c" "$work/scratch"
LD_LIBRARY_PATH="$libdir" "$work/pc_consumer_cxx"
echo "installed package works through find_package and pkg-config"
