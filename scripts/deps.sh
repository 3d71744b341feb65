#!/usr/bin/env bash
# Installs the Debian packages Puentia needs, only those still missing.
# Usage: scripts/deps.sh build|test|run|paquete|windows
set -euo pipefail

# librsvg2-bin draws the window's icon at build time.
build=(cmake g++ make qt6-base-dev qt6-translations-l10n libxml2-dev libgtest-dev libgmock-dev
       fonts-liberation2 librsvg2-bin)
# xdotool, dbus, at-spi2 and pyatspi: the window driven by real keys and read as a screen reader
# reads it; clang-format checks the layout of the tree.
test=(python3 python3-dbfread gdal-bin libxml2-utils xvfb xauth clang clang-format libclang-rt-14-dev strace
      desktop-file-utils xdotool dbus at-spi2-core python3-pyatspi gir1.2-atspi-2.0)
# The Debian package: CPack's dependency list (dpkg-shlibdeps, file), its check, and the manual
# the installed package is tried with.
paquete=(dpkg-dev file gzip lintian man-db)
# The Windows cross-build: MinGW-w64, Wine for its tests (and a virtual display for the window's),
# what libxml2's and GoogleTest's sources need (libxml2-dev names the libxml2 version whose
# source package is built), the programs' icon (rsvg-convert, icotool) and the installer (wixl);
# for the pictures of the window, Wine's own fonts and the Spanish locale's definition.
# The 32-bit build too (MinGW-w64 for i686); msitools (msibuild, msiinfo) finish the installer and
# read its tables back. 32-bit Wine (wine32:i386) is left to the machine: where the kernel cannot
# run 32-bit programs, Debian's wine would then pick its 32-bit loader and run nothing at all.
windows=(cmake make g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools wine wine64
         xvfb xauth dpkg-dev xz-utils patch libxml2-dev googletest librsvg2-bin icoutils wixl
         msitools fonts-wine locales)

case "${1:-build}" in
  build|run) wanted=("${build[@]}") ;;
  test) wanted=("${build[@]}" "${test[@]}" "${paquete[@]}") ;;
  paquete) wanted=("${build[@]}" "${paquete[@]}") ;;
  windows) wanted=("${windows[@]}") ;;
  *) echo "uso: $0 build|test|run|paquete|windows" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Instalando: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
