#!/usr/bin/env bash
# Tries the installer as IT deploys it, under Wine on a virtual display, in a Wine prefix of its
# own made anew: a silent install puts the programs and texts in Program Files\Puentia, the
# Start-menu entry and the entry in the list of installed programs; the installed window starts
# and closes; a newer installer replaces it in place, leaving one entry of the newer version; a
# silent uninstall leaves none of it behind. Exits non-zero on the first failure.
#
#   prueba-instalador.sh PREFIJO INSTALADOR.msi VERSION EDITOR NUEVO.msi VERSION_NUEVA
set -euo pipefail
if [ -z "${PUENTIA_EN_PANTALLA:-}" ]; then
  rm -rf "$1"
  mkdir -p "$1"
  PUENTIA_EN_PANTALLA=1 exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
export WINEPREFIX=$1 WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
msi=$2 version=$3 editor=$4 nuevo=$5 version_nueva=$6

falla() {
  echo "instalador: $*" >&2
  wineserver -k 2>/dev/null || true
  exit 1
}
# Xvfb has no window manager: Wine would wait for one each time a window closes.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
carpeta="$WINEPREFIX/drive_c/Program Files/Puentia"
# The Start menu of all users on Windows; under Wine a per-machine entry lands in the user's own.
accesos=("$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Puentia.lnk"
         "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Puentia.lnk")
desinstalar='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
programas() { wine reg query "$desinstalar" /s 2>/dev/null | tr -d '\r'; }
msi_windows=$(winepath -w "$msi")
nuevo_windows=$(winepath -w "$nuevo")

wine msiexec /i "$msi_windows" /qn || falla "msiexec /i terminó con $?"
# Each file as it was packed (run where the package's files are): the programs whose resources the
# Windows tests read.
for archivo in puentia.exe puentia-cli.exe puentia-horario.exe LEEME.txt LICENCIA.txt; do
  [ -f "$carpeta/$archivo" ] || falla "falta $archivo en Program Files\\Puentia"
  cmp -s "$carpeta/$archivo" "$archivo" || falla "$archivo instalado no es el empaquetado"
done
[ -f "${accesos[0]}" ] || [ -f "${accesos[1]}" ] || falla "falta el acceso Puentia del menú Inicio"
lista=$(programas)
grep -q "DisplayName.*REG_SZ.*Puentia$" <<<"$lista" || falla "Puentia no está en la lista de programas"
grep -q "DisplayVersion.*REG_SZ.*$version$" <<<"$lista" ||
  falla "la lista de programas no dice la versión $version"
grep -q "Publisher.*REG_SZ.*$editor$" <<<"$lista" || falla "la lista de programas no dice el editor"

# The installed window starts, shows itself and closes when asked to, as from the Start menu.
wine 'C:\Program Files\Puentia\puentia.exe' &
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

# The newer version over it: one entry, of the newer version.
wine msiexec /i "$nuevo_windows" /qn || falla "msiexec /i de la versión nueva terminó con $?"
lista=$(programas)
[ "$(grep -c "DisplayName.*REG_SZ.*Puentia$" <<<"$lista")" = 1 ] ||
  falla "tras actualizar, Puentia no está una sola vez en la lista de programas"
grep -q "DisplayVersion.*REG_SZ.*$version_nueva$" <<<"$lista" ||
  falla "tras actualizar, la lista de programas no dice la versión $version_nueva"
[ -f "$carpeta/puentia.exe" ] || falla "tras actualizar, falta puentia.exe"

wine msiexec /x "$nuevo_windows" /qn || falla "msiexec /x terminó con $?"
if [ -e "$carpeta" ]; then
  quedan=$(find "$carpeta" -type f)
  [ -z "$quedan" ] || falla "la desinstalación dejó: $quedan"
fi
[ ! -e "${accesos[0]}" ] && [ ! -e "${accesos[1]}" ] || falla "la desinstalación dejó el acceso del menú Inicio"
! programas | grep -q "DisplayName.*REG_SZ.*Puentia$" || falla "la desinstalación dejó Puentia en la lista de programas"
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
echo "Instalador: instala, arranca la ventana, se actualiza y desinstala sin dejar nada"
