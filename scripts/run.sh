#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds Puentia and opens its window.
# On a machine without a display it runs the example school's round trip through the batch
# command instead: exchange document -> working tables -> timetable -> result document.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh run
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target puentia puentia-cli puentia-horario

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/puentia
fi

echo "No hay pantalla: se muestra el viaje de ida y vuelta con la orden por lotes."
demo="$PWD/build/demo"
rm -rf "$demo"
mkdir -p "$demo/KTEMP" "$demo/dalmora"
cp examples/instituto.xml "$demo/dalmora/instituto.xml"

echo
echo "== puentia-cli exportar (documento de Dalmora -> tablas de Vexlora)"
./build/puentia-cli exportar "$demo/dalmora/instituto.xml" --directorio "$demo/KTEMP"
echo
echo "== puentia-horario (hace de Vexlora: escribe SOLUC.DBF)"
./build/puentia-horario "$demo/KTEMP"
echo
echo "== puentia-cli importar (SOLUC -> documento de resultado)"
./build/puentia-cli importar "$demo/dalmora/instituto.xml" --directorio "$demo/KTEMP"
echo
echo "Tablas de trabajo:        $demo/KTEMP"
echo "Documento de resultado:   $demo/dalmora/ResultadoQuimbarinstituto.xml"
