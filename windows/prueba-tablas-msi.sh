#!/usr/bin/env bash
# Reads the installer's tables with msiinfo and checks what validation and IT look for, without
# installing it: a rebuild of the same version replaces the installed copy (IncludeMaximum), the
# Start-menu entry's component keyed on HKMU, code page 1252 and Spanish (3082) in the summary, a
# version for every program, the batch command's folder on PATH unless PUENTIA_EN_PATH=0, the
# working-folder preset only with CARPETA_TRABAJO, the install location and help link in the list
# of installed programs, and no stand-in for the timetabler; then that the zip unpacks into one
# folder, without the stand-in either. Exits non-zero on the first failure.
#
#   prueba-tablas-msi.sh INSTALADOR.msi VERSION VERSION_DE_LOS_PROGRAMAS PLATAFORMA ZIP CARPETA_DEL_ZIP
set -euo pipefail
msi=$1 version=$2 version_programas=$3 plataforma=$4 zip=$5 carpeta_zip=$6

falla() {
  echo "tablas del instalador: $*" >&2
  exit 1
}
# The rows of a table, without its three header lines, the columns separated by tabs.
filas() { msiinfo export "$msi" "$1" | tr -d '\r' | tail -n +4; }
# The value of one column of the row whose first column is `clave`.
columna() { filas "$1" | awk -F'\t' -v clave="$2" -v n="$3" '$1 == clave { print $n }'; }

# Upgrade: the row that finds older versions goes up to this one, included (256 + 512 would
# include the minimum too: a downgrade row never includes this version).
filas Upgrade | awk -F'\t' -v v="$version" '
  $7 == "WIX_UPGRADE_DETECTED" && $3 == v && int($5 / 512) % 2 == 1 { hay = 1 }
  $7 == "WIX_DOWNGRADE_DETECTED" && $2 == v && int($5 / 256) % 2 == 0 { baja = 1 }
  END { exit !(hay && baja) }' || falla "la actualización no incluye la versión $version: $(filas Upgrade)"
[ "$(columna Property ProductVersion 2)" = "$version" ] || falla "ProductVersion no es $version"
[ "$(columna InstallExecuteSequence RemoveExistingProducts 3)" -lt \
  "$(columna InstallExecuteSequence InstallInitialize 3)" ] ||
  falla "la copia instalada no se quita antes de instalar la nueva"

acceso=$(columna Component AccesoVentana 6)
[ "$(columna Registry "$acceso" 2)" = -1 ] || falla "el acceso del menú Inicio no tiene su clave en HKMU"
[ "$(msiinfo export "$msi" _ForceCodepage | tr -d '\r' | awk -F'\t' 'NF == 2 { print $1 }')" = 1252 ] ||
  falla "la página de códigos no es 1252"
msiinfo suminfo "$msi" | grep -qx "Template: $plataforma;3082" || falla "el resumen no dice $plataforma;3082"

programas=$(filas File | awk -F'\t' '$3 ~ /\.exe$/')
[ -n "$programas" ] || falla "no hay programas en la tabla File"
awk -F'\t' -v v="$version_programas" '$5 != v || $6 != "3082" { print; malo = 1 } END { exit malo }' \
  <<<"$programas" >&2 || falla "programas sin la versión $version_programas"
! filas File | grep -qi horario || falla "el sustituto de Vexlora está en el instalador"

[ "$(filas Environment | cut -f2-4)" = "$(printf '=-*PATH\t[~];[INSTALLDIR]\tRutaOrden')" ] ||
  falla "la carpeta de la orden por lotes no va al PATH: $(filas Environment)"
for accion in WriteEnvironmentStrings RemoveEnvironmentStrings; do
  [ -n "$(columna InstallExecuteSequence $accion 3)" ] || falla "falta la acción $accion"
done
[ "$(columna Component RutaOrden 5)" = 'PUENTIA_EN_PATH <> "0"' ] || falla "PUENTIA_EN_PATH=0 no deja el PATH"
[ "$(columna Property PUENTIA_EN_PATH 2)" = 1 ] || falla "el PATH no es lo que se hace si no se dice"
[ "$(columna Component CarpetaTrabajo 5)" = CARPETA_TRABAJO ] ||
  falla "la carpeta de trabajo se escribe sin CARPETA_TRABAJO"
carpeta=$(columna Component CarpetaTrabajo 6)
[ "$(filas Registry | awk -F'\t' -v k="$carpeta" '$1 == k { print $2 "|" $3 "|" $4 "|" $5 }')" = \
  '2|Software\Puentia|CarpetaTrabajo|[CARPETA_TRABAJO]' ] || falla "falta CarpetaTrabajo en HKLM"
columna Property SecureCustomProperties 2 | tr ';' '\n' | grep -qx CARPETA_TRABAJO ||
  falla "CARPETA_TRABAJO no es una propiedad segura"
for propiedad in ARPINSTALLLOCATION ARPHELPLINK; do
  filas CustomAction | awk -F'\t' -v p="$propiedad" '$3 == p && $4 ~ /^\[INSTALLDIR\]/ { hay = 1 } END { exit !hay }' ||
    falla "la lista de programas no tiene $propiedad"
done

# The zip: one folder, Puentia-<version>, with the programs and the texts, without the stand-in.
nombres=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip")
! grep -v "^$carpeta_zip/" <<<"$nombres" || falla "el zip tiene archivos fuera de $carpeta_zip"
for archivo in puentia.exe puentia-cli.exe LEEME.txt LICENCIA.txt; do
  grep -qx "$carpeta_zip/$archivo" <<<"$nombres" || falla "falta $archivo en el zip"
done
! grep -qi horario <<<"$nombres" || falla "el sustituto de Vexlora está en el zip"
echo "Tablas del instalador y zip: como deben ser"
