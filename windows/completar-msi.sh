#!/usr/bin/env bash
# Finishes in place the installer wixl made from windows/puentia.wxs, with what wixl cannot
# write: a rebuild of the same version replaces the installed copy (the major upgrade includes
# its own version, and removes the old copy before it installs, so that every file of the
# rebuild lands); the Start-menu entry's component and the PATH component are keyed on HKMU,
# the user's or the machine's hive as the install is; the batch command's folder goes on the
# system PATH unless PUENTIA_EN_PATH=0; the working-folder preset is written only when
# CARPETA_TRABAJO is given; code page 1252, Spanish (3082) in the summary, and a version for
# every program in the File table, so that a repair compares files.
#
#   completar-msi.sh INSTALADOR.msi VERSION_DE_LOS_PROGRAMAS PLATAFORMA   (x64 or Intel)
set -euo pipefail
msi=$(realpath "$1") version=$2 plataforma=$3
tablas=$(mktemp -d)
trap 'rm -rf "$tablas"' EXIT

# Tables are text files with "\r\n" line ends; msibuild takes the table's name from the file's.
printf '\r\n\r\n1252\t_ForceCodepage\r\n' >"$tablas/_ForceCodepage.idt"
printf '%s\r\n' 'Environment	Name	Value	Component_' 's72	l255	L255	s72' \
  'Environment	Environment' 'RutaOrden	=-*PATH	[~];[INSTALLDIR]	RutaOrden' \
  >"$tablas/Environment.idt"
# IncludeMaximum (512) on the row that finds the versions up to this one; Attributes is part of
# the table's key, so the table is written anew.
msiinfo export "$msi" Upgrade | tr -d '\r' | awk -F'\t' 'BEGIN { OFS = "\t" }
  NR > 3 && $7 == "WIX_UPGRADE_DETECTED" { $5 = $5 + 512 } { printf "%s\r\n", $0 }' \
  >"$tablas/Upgrade.idt"
(cd "$tablas" && msibuild "$msi" -i _ForceCodepage.idt -i Environment.idt -i Upgrade.idt)

consultas=(
  "UPDATE InstallExecuteSequence SET Sequence = 1401 WHERE Action = 'RemoveExistingProducts'"
  # The actions that read the Environment table, at their usual places.
  "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveEnvironmentStrings', 3300)"
  "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('WriteEnvironmentStrings', 5200)"
  "UPDATE Registry SET Root = -1 WHERE Component_ = 'AccesoVentana'"
  "UPDATE Registry SET Root = -1 WHERE Component_ = 'RutaOrden'"
  "UPDATE Component SET Condition = 'PUENTIA_EN_PATH <> \"0\"' WHERE Component = 'RutaOrden'"
  "UPDATE Component SET Condition = 'CARPETA_TRABAJO' WHERE Component = 'CarpetaTrabajo'"
  "UPDATE Property SET Value = 'CARPETA_TRABAJO;PUENTIA_EN_PATH;WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED' WHERE Property = 'SecureCustomProperties'"
)
for archivo in $(msiinfo export "$msi" File | tr -d '\r' | awk -F'\t' 'NR > 3 && $3 ~ /\.exe$/ { print $1 }'); do
  consultas+=("UPDATE File SET Version = '$version', Language = '3082' WHERE File = '$archivo'")
done
for consulta in "${consultas[@]}"; do msibuild "$msi" -q "$consulta"; done

# The summary: its title and author as they were, the package code too.
resumen=$(msiinfo suminfo "$msi")
dato() { sed -n "s/^$1: //p" <<<"$resumen"; }
msibuild "$msi" -s "$(dato Subject)" "$(dato Author)" "$plataforma;3082" "$(dato 'Revision number (UUID)')"
