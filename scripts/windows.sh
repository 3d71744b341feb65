#!/usr/bin/env bash
# Cross-builds Puentia for 64-bit Windows on a Debian machine, runs its Windows tests under Wine,
# packs dist/puentia-windows-x86_64.zip and builds the installer dist/puentia-<version>-x86_64.msi
# (with their sums in dist/SHA256SUMS), whose tables it checks and which it then installs, starts,
# reinstalls rebuilt, upgrades and uninstalls under Wine. Then the same for 32-bit Windows (i686):
# the programs only, no unit tests, their installer's tables checked and the installer tried the
# same way, as 64-bit Windows installs a 32-bit one; its programs (the window, the example through
# the installed batch command) are run only where Wine runs 32-bit programs (wine32:i386, on a
# kernel that can), and the run says when they are not.
#
# From a fresh machine: installs the Debian packages it needs, then builds libxml2 (from Debian's
# own source package of the installed version) for each machine, and GoogleTest for 64 bits, once,
# into build-windows/cache/prefix (prefix-i686), kept for later runs. Everything else lands in
# build-windows/ and build-windows-i686/. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/deps.sh windows
jobs=$(nproc)
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

cache=$root/build-windows/cache

# Prints the entries of the machine's own apt sources for its release, as deb-src entries: one
# file in the deb822 format, one in the one-line format.
derive_deb_src() {
  local codename format=$1
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  if [ "$format" = deb822 ]; then
    cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk -v release="$codename" '
      BEGIN { RS = ""; }
      {
        n = split($0, lines, "\n"); out = ""; types = ""; suites = ""; enabled = 1
        for (i = 1; i <= n; i++) {
          line = lines[i]
          if (line ~ /^#/) continue
          if (line ~ /^Types:/) { types = line; line = "Types: deb-src" }
          if (line ~ /^Suites:/) suites = line
          if (line ~ /^Enabled:[ \t]*no/) enabled = 0
          out = out line "\n"
        }
        if (enabled && types ~ /[ \t]deb([ \t]|$)/ && suites ~ ("[ \t]" release "([ \t-]|$)"))
          printf "%s\n", out
      }'
  else
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | awk -v release="$codename" '
      $1 == "deb" {
        i = 2
        if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
        suite = $(i + 1)
        if (suite == release || index(suite, release "-") == 1) { $1 = "deb-src"; print }
      }'
  fi
}

# libxml2 has no MinGW build in Debian: build the same version as the Linux build's, static, with
# nothing that needs another library (no iconv: xmldoc brings its own windows-1252).
# Built for the machine of `toolchain`, into `prefix`.
xml_version=$(dpkg-query -W -f='${source:Version}' libxml2-dev)
libxml2_para() {
  local toolchain=$1 prefix=$2 src text derived
  mkdir -p "$prefix"
  [ "$(cat "$prefix/libxml2.version" 2>/dev/null)" != "$xml_version" ] || return 0
  echo "== libxml2 $xml_version para Windows (una sola vez, en $prefix)"
  if ! apt-cache showsrc libxml2 2>/dev/null | grep -q '^Version:'; then
    derived=0
    if text=$(derive_deb_src deb822) && [ -n "$text" ]; then
      printf '%s\n' "$text" | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/puentia-fuentes.sources >/dev/null
      derived=1
    fi
    if text=$(derive_deb_src one-line) && [ -n "$text" ]; then
      printf '%s\n' "$text" | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/puentia-fuentes.list >/dev/null
      derived=1
    fi
    if [ "$derived" = 0 ]; then
      echo "No se encontró ninguna fuente de apt de esta versión de Debian de la que sacar deb-src" >&2
      exit 1
    fi
    "${sudo_cmd[@]}" apt-get update -qq
  fi
  rm -rf "$cache/libxml2"
  mkdir -p "$cache/libxml2"
  (
    cd "$cache/libxml2"
    # The exact version when the archive still has it; else the release's current one.
    apt-get source -qq --only-source "libxml2=$xml_version" >/dev/null 2>&1 ||
      apt-get source -qq --only-source libxml2 >/dev/null
  )
  src=$(find "$cache/libxml2" -mindepth 1 -maxdepth 1 -type d -name 'libxml2-*' | head -n 1)
  cmake -S "$src" -B "$cache/libxml2/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_ZLIB=OFF \
    -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_HTTP=OFF \
    -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF >/dev/null
  cmake --build "$cache/libxml2/build" -j "$jobs" >/dev/null
  cmake --install "$cache/libxml2/build" >/dev/null
  rm -rf "$cache/libxml2"
  echo "$xml_version" >"$prefix/libxml2.version"
}
libxml2_para "$root/cmake/windows-x86_64.cmake" "$cache/prefix"

# GoogleTest from the sources Debian installs.
toolchain=$root/cmake/windows-x86_64.cmake
prefix=$cache/prefix
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
if [ "$(cat "$prefix/googletest.version" 2>/dev/null)" != "$gtest_version" ]; then
  echo "== GoogleTest $gtest_version para Windows (una sola vez, en $cache)"
  rm -rf "$cache/googletest"
  cmake -S /usr/src/googletest -B "$cache/googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$cache/googletest" -j "$jobs" >/dev/null
  cmake --install "$cache/googletest" >/dev/null
  rm -rf "$cache/googletest"
  echo "$gtest_version" >"$prefix/googletest.version"
fi

echo "== Puentia para Windows"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

# One Wine server for the whole test run, in a prefix of our own: each test program would otherwise
# start one (about 2.4 s each), and a server started inside a test keeps ctest's output open.
export WINEPREFIX=$root/build-windows/wine WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1  # the first run makes the prefix
echo "== Pruebas para Windows con Wine"
ctest --preset windows -j "$jobs"

cmake --build --preset windows --target paquete >/dev/null
echo "== El instalador con Wine"
cmake --build --preset windows --target prueba_instalador

# 32 bits: the same sources, so only the programs, their packages and the installer's trial.
libxml2_para "$root/cmake/windows-i686.cmake" "$cache/prefix-i686"
echo "== Puentia para Windows de 32 bits"
cmake --preset windows-i686 >/dev/null
cmake --build --preset windows-i686 -j "$jobs" --target puentia puentia-cli
cmake --build --preset windows-i686 --target paquete >/dev/null
echo "== El instalador de 32 bits con Wine"
cmake --build --preset windows-i686 --target prueba_instalador
echo "Paquetes e instaladores en $root/dist ($SECONDS s en total)"
ls "$root/dist"
