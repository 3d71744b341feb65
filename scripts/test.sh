#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs every test.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh test
jobs=$(nproc)

# The tree as .clang-format lays it out: any difference fails the run, before anything is built.
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
# The window's tests render offscreen; no display needed.
QT_QPA_PLATFORM=offscreen ctest --preset default -j "$jobs"

# The Debian package: built and checked by lintian, installed on this machine, run from the
# installed files, and removed again.
if [ "${PUENTIA_SIN_PAQUETE:-}" != "1" ]; then
  bash scripts/paquete.sh
  version=$(sed -n 's/^project(puentia VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  deb=dist/puentia_${version}_amd64.deb
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "./$deb" >/dev/null
  quitar() { DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get remove -y -qq puentia >/dev/null; }
  trap quitar EXIT
  [ "$(command -v puentia-cli)" = /usr/bin/puentia-cli ]
  [ "$(/usr/bin/puentia-cli --version)" = "puentia-cli $version" ]
  man -w puentia-cli
  man -w puentia
  quitar
  trap - EXIT
  if dpkg-query -W -f='${Status}' puentia 2>/dev/null | grep -q "install ok installed"; then
    echo "El paquete puentia sigue instalado tras quitarlo" >&2
    exit 1
  fi
  echo "Paquete $deb: instalado, probado y quitado."
fi

# The core and the batch command once more under the address and undefined-behaviour sanitizers.
if [ "${PUENTIA_SIN_SANITIZADORES:-}" != "1" ]; then
  cmake --preset asan >/dev/null
  cmake --build --preset asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 ctest --preset asan -j "$jobs"
fi

# The fuzz targets, built with clang, for twenty seconds each on their seed corpora and the
# findings of earlier runs.
if [ "${PUENTIA_SIN_FUZZ:-}" != "1" ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  bash fuzz/correr.sh 20
fi
