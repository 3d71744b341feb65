#!/usr/bin/env bash
# Runs a program of the Win32 window under Wine on a virtual display of its own (Xvfb): a window
# needs a display, and the Wine server of the Windows test run has none. A Wine server serves one
# display, so the program gets a Wine prefix of its own too; the server is stopped afterwards, so
# that nothing it leaves keeps the caller's output open.
#
#   con_pantalla.sh PREFIJO PROGRAMA.exe [ARGUMENTOS...]
set -euo pipefail
prefijo=$1
shift
mkdir -p "$prefijo"
export WINEPREFIX=$prefijo WINEDEBUG=${WINEDEBUG:--all}
# No offer to install Mono or Gecko on the first run, which would wait for an answer.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  # Xvfb has no window manager: Wine would wait two seconds for one each time a window closes.
  if [ ! -e "$WINEPREFIX/.sin-gestor-de-ventanas" ]; then
    wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null
    touch "$WINEPREFIX/.sin-gestor-de-ventanas"
  fi
  estado=0
  wine "$@" || estado=$?
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  exit $estado' con_pantalla "$@"
