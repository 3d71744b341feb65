#!/usr/bin/env bash
# Tries the installer as IT deploys it, under Wine on a virtual display, in a Wine prefix of its
# own made anew (64-bit Windows; a 32-bit installer lands where 64-bit Windows puts one, in
# Program Files (x86) and the registry's 32-bit view, and its programs are run only where Wine
# can run 32-bit programs): a silent install puts the programs and texts in
# Program Files\Puentia, the batch command on PATH, the Start-menu entry and the entry in the list
# of installed programs, with its install location and help; the installed window starts and
# closes; a rebuild of the same version, installed with CARPETA_TRABAJO and PUENTIA_EN_PATH=0,
# replaces it, leaving one entry, and the batch command then runs the example in the preset
# folder; a newer installer replaces it in place, leaving one entry of the newer version; a silent
# uninstall leaves none of it behind. Exits non-zero on the first failure.
#
#   prueba-instalador.sh PREFIJO INSTALADOR.msi VERSION EDITOR REHECHO.msi NUEVO.msi VERSION_NUEVA
set -euo pipefail
if [ -z "${PUENTIA_EN_PANTALLA:-}" ]; then
  rm -rf "$1"
  mkdir -p "$1"
  PUENTIA_EN_PANTALLA=1 exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
export WINEPREFIX=$1 WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
msi=$2 version=$3 editor=$4 rehecho=$5 nuevo=$6 version_nueva=$7
ejemplo=$(realpath "$(dirname "$0")/../examples/instituto.xml")
programas_windows='C:\Program Files'
vista=()
if msiinfo suminfo "$msi" | grep -q '^Template: Intel;'; then
  programas_windows='C:\Program Files (x86)'
  vista=(/reg:32)
fi

falla() {
  echo "instalador: $*" >&2
  wineserver -k 2>/dev/null || true
  exit 1
}
# Xvfb has no window manager: Wine would wait for one each time a window closes.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
carpeta="$WINEPREFIX/drive_c/${programas_windows#C:\\}/Puentia"
instalado="$programas_windows\Puentia"
# The Start menu of all users on Windows; under Wine a per-machine entry lands in the user's own.
accesos=("$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Puentia.lnk"
         "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Puentia.lnk")
desinstalar='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
programas() { wine reg query "$desinstalar" /s "${vista[@]}" 2>/dev/null | tr -d '\r'; }
# The system's PATH, as a new process gets it.
ruta() {
  wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH 2>/dev/null |
    tr -d '\r' | sed -n 's/.*REG_[A-Z_]*SZ *//p'
}
# The working folder preset for the machine, as its line in the registry; empty when there is none.
preajuste() {
  wine reg query 'HKLM\Software\Puentia' /v CarpetaTrabajo "${vista[@]}" 2>/dev/null | tr -d '\r' |
    grep 'CarpetaTrabajo.*REG_SZ' || true
}
# The product code of the one entry of Puentia in the list of installed programs.
entrada() { programas | awk '/^HKEY/ { clave = $0 } /DisplayName.*REG_SZ.*Puentia$/ { print clave }' | sed 's/.*\\//'; }
codigo() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductCode" { print $2 }'; }
una_entrada() {
  lista=$(programas)
  [ "$(grep -c "DisplayName.*REG_SZ.*Puentia$" <<<"$lista")" = 1 ] ||
    falla "$1: Puentia no está una sola vez en la lista de programas"
  grep -q "DisplayVersion.*REG_SZ.*$2$" <<<"$lista" || falla "$1: la lista de programas no dice la versión $2"
  [ "$(entrada)" = "$(codigo "$3")" ] || falla "$1: la entrada no es la del instalador $(basename "$3")"
}
msi_windows=$(winepath -w "$msi")
rehecho_windows=$(winepath -w "$rehecho")
nuevo_windows=$(winepath -w "$nuevo")

# Whether this Wine runs the package's programs (a 32-bit one needs a 32-bit Wine).
corren=1
if ! wine "$(winepath -w "$PWD/puentia-cli.exe")" --version >/dev/null 2>&1; then
  corren=0
  echo "instalador: este Wine no ejecuta los programas del paquete; se prueba sin arrancarlos"
fi

wine msiexec /i "$msi_windows" /qn || falla "msiexec /i terminó con $?"
# Each file as it was packed (run where the package's files are): the programs whose resources the
# Windows tests read. The stand-in for the timetabler stays out.
for archivo in puentia.exe puentia-cli.exe LEEME.txt LICENCIA.txt; do
  [ -f "$carpeta/$archivo" ] || falla "falta $archivo en $instalado"
  cmp -s "$carpeta/$archivo" "$archivo" || falla "$archivo instalado no es el empaquetado"
done
[ ! -e "$carpeta/puentia-horario.exe" ] || falla "se instaló el sustituto de Vexlora"
[ -f "${accesos[0]}" ] || [ -f "${accesos[1]}" ] || falla "falta el acceso Puentia del menú Inicio"
una_entrada "instalado" "$version" "$msi"
grep -q "Publisher.*REG_SZ.*$editor$" <<<"$lista" || falla "la lista de programas no dice el editor"
grep -qF "InstallLocation    REG_SZ    $instalado\\" <<<"$lista" ||
  falla "la lista de programas no dice dónde está instalado"
grep -qF "HelpLink    REG_SZ    $instalado\\LEEME.txt" <<<"$lista" ||
  falla "la lista de programas no tiene la ayuda"
ruta | tr ';' '\n' | grep -qixF "$instalado\\" || falla "la orden por lotes no está en el PATH: $(ruta)"
# By its name alone, from PATH, with the version every program says.
[ "$corren" = 0 ] || [ "$(wine cmd /c puentia-cli --version | tr -d '\r')" = "puentia-cli $version" ] ||
  falla "puentia-cli --version desde el PATH no dice puentia-cli $version"
[ -z "$(preajuste)" ] || falla "sin CARPETA_TRABAJO, se escribió una carpeta de trabajo"

# The installed window starts, shows itself and closes when asked to, as from the Start menu.
if [ "$corren" = 1 ]; then
  wine "$instalado\puentia.exe" &
  ventana=$!
  cerrada=0
  for _ in $(seq 60); do
    if wine taskkill /im puentia.exe >/dev/null 2>&1; then
      # A close sent while the process has no window yet reaches nobody (taskkill still says it
      # was sent): it is sent again until the window has gone.
      for _ in $(seq 5); do
        kill -0 "$ventana" 2>/dev/null || break
        sleep 1
      done
      if ! kill -0 "$ventana" 2>/dev/null; then
        cerrada=1
        break
      fi
    fi
    sleep 1
  done
  [ "$cerrada" = 1 ] || falla "la ventana instalada no llegó a abrirse"
  wait "$ventana" || falla "la ventana instalada terminó con $?"
fi

# A rebuild of the same version over it, as IT installs it with a preset working folder and
# without PATH: one entry, the rebuild's.
trabajo_windows='C:\Horarios del centro'
trabajo="$WINEPREFIX/drive_c/Horarios del centro"
mkdir -p "$trabajo"
wine msiexec /i "$rehecho_windows" /qn "CARPETA_TRABAJO=$trabajo_windows" PUENTIA_EN_PATH=0 ||
  falla "msiexec /i del mismo instalador rehecho terminó con $?"
una_entrada "tras instalar el rehecho" "$version" "$rehecho"
for archivo in puentia.exe puentia-cli.exe LEEME.txt LICENCIA.txt; do
  cmp -s "$carpeta/$archivo" "$archivo" || falla "tras instalar el rehecho, $archivo no es el suyo"
done
! ruta | grep -qi puentia || falla "con PUENTIA_EN_PATH=0, la orden por lotes sigue en el PATH"
grep -qF "$trabajo_windows" <<<"$(preajuste)" || falla "CARPETA_TRABAJO no quedó escrita: $(preajuste)"
# The batch command works in the preset folder when none is given: the example, made anew there.
if [ "$corren" = 1 ]; then
  wine "$instalado\puentia-cli.exe" exportar "$(winepath -w "$ejemplo")" >/dev/null ||
    falla "el ejemplo no se exportó a la carpeta de trabajo preajustada"
  [ -f "$trabajo/PROFT.DBF" ] || falla "el ejemplo no dejó PROFT.DBF en $trabajo_windows"
fi

# The newer version over it: one entry, of the newer version.
wine msiexec /i "$nuevo_windows" /qn || falla "msiexec /i de la versión nueva terminó con $?"
una_entrada "tras actualizar" "$version_nueva" "$nuevo"
[ -f "$carpeta/puentia.exe" ] || falla "tras actualizar, falta puentia.exe"

wine msiexec /x "$nuevo_windows" /qn || falla "msiexec /x terminó con $?"
if [ -e "$carpeta" ]; then
  quedan=$(find "$carpeta" -type f)
  [ -z "$quedan" ] || falla "la desinstalación dejó: $quedan"
fi
[ ! -e "${accesos[0]}" ] && [ ! -e "${accesos[1]}" ] || falla "la desinstalación dejó el acceso del menú Inicio"
! programas | grep -q "DisplayName.*REG_SZ.*Puentia$" || falla "la desinstalación dejó Puentia en la lista de programas"
! ruta | grep -qi puentia || falla "la desinstalación dejó la orden por lotes en el PATH"
[ "$corren" = 0 ] || [ -f "$trabajo/PROFT.DBF" ] || falla "la desinstalación tocó la carpeta de trabajo"
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
if [ "$corren" = 1 ]; then
  echo "Instalador: instala, arranca la ventana, se rehace, se actualiza y desinstala sin dejar nada"
else
  echo "Instalador: instala, se rehace, se actualiza y desinstala sin dejar nada (sin arrancar sus programas)"
fi
