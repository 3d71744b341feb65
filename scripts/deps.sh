#!/usr/bin/env bash
# Installs the Debian packages Puentia needs, only those still missing.
# Usage: scripts/deps.sh build|test|run
set -euo pipefail

build=(cmake g++ make qt6-base-dev qt6-translations-l10n libxml2-dev libgtest-dev libgmock-dev fonts-liberation2)
test=(python3 python3-dbfread gdal-bin libxml2-utils xvfb xauth clang libclang-rt-14-dev)

case "${1:-build}" in
  build|run) wanted=("${build[@]}") ;;
  test) wanted=("${build[@]}" "${test[@]}") ;;
  *) echo "uso: $0 build|test|run" >&2; exit 2 ;;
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
