#!/usr/bin/env bash
# Runs a program of the Win32 window under Wine on a virtual display of its own (Xvfb): a window
# needs a display, and the Wine server of the Windows test run has none. A Wine server serves one
# display, so the program gets a Wine prefix of its own too; the server is stopped afterwards, so
# that nothing it leaves keeps the caller's output open.
#
#   [PUENTIA_PPP=144] con_pantalla.sh PREFIJO PROGRAMA.exe [ARGUMENTOS...]
#
# PUENTIA_PPP sets the display's dots per inch (96 unless given), as a user's scale setting does
# (150 % is 144), and the screen grows with it: 1024 x 768 at 96.
set -euo pipefail
prefijo=$1
shift
mkdir -p "$prefijo"
export WINEPREFIX=$prefijo WINEDEBUG=${WINEDEBUG:--all} PUENTIA_PPP=${PUENTIA_PPP:-96}
# No offer to install Mono or Gecko on the first run, which would wait for an answer.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
pantalla="$((1024 * PUENTIA_PPP / 96))x$((768 * PUENTIA_PPP / 96))x24"
exec xvfb-run -a -s "-screen 0 $pantalla" bash -c '
  # Xvfb has no window manager: Wine would wait two seconds for one each time a window closes,
  # and leave the windows without a frame for it to draw. Looked for in the prefix itself, not
  # noted aside: on a prefix that the same call makes, the setting can be lost.
  if ! grep -qs "^\"Managed\"=\"N\"" "$WINEPREFIX/user.reg"; then
    wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null
  fi
  # The dots per inch the prefix was left at last time are kept in a file, to spare a call.
  if [ "$(cat "$WINEPREFIX/.ppp" 2>/dev/null)" != "$PUENTIA_PPP" ]; then
    wine reg add "HKCU\\Control Panel\\Desktop" /v LogPixels /t REG_DWORD /d "$PUENTIA_PPP" /f \
      >/dev/null
    echo "$PUENTIA_PPP" >"$WINEPREFIX/.ppp"
  fi
  estado=0
  wine "$@" || estado=$?
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  exit $estado' con_pantalla "$@"
