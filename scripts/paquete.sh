#!/usr/bin/env bash
# Builds the Debian package dist/puentia_<version>_amd64.deb from the default build (CPack, with
# the install rules of cmake/linux-package.cmake) and checks it with lintian, failing on any
# error it reports. Prints the package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh paquete
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

salida=build/paquete-deb
rm -rf "$salida"
cpack --config build/CPackConfig.cmake -B "$salida" >/dev/null
deb=$(find "$salida" -maxdepth 1 -name 'puentia_*_amd64.deb')
mkdir -p dist
rm -f dist/puentia_*_amd64.deb
cp "$deb" dist/
deb="dist/$(basename "$deb")"

# lintian warns when run as root, as a CI machine does; its findings are what count.
lintian --fail-on error --tag-display-limit 0 "$deb" 2> >(grep -v 'root privileges' >&2)
echo "$deb"
