// Puentia on Windows: the window. No command line; the working folder (C:\KTEMP) and the file
// dialog's folder are fixed.
#include <windows.h>

#include <commctrl.h>

#include <exception>
#include <memory>

#include "app/win32/dialogos.h"
#include "app/win32/main_form.h"
#include "tables/tables.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int mostrar) {
  // The common controls of the manifest's version, which every button and box of the program
  // uses.
  const INITCOMMONCONTROLSEX controles{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controles);
  try {
    puentia::win32::TMForm MForm(
        puentia::tables::DefaultWorkingFolder(puentia::Env::Default()),
        std::make_unique<puentia::win32::DialogosWin32>(puentia::win32::DefaultDialogFolder()));
    ShowWindow(MForm.Handle(), mostrar);
    UpdateWindow(MForm.Handle());
    return puentia::win32::BucleDeMensajes(MForm);
  } catch (const std::exception& e) {
    MessageBoxW(nullptr, puentia::win32::AnchoAnsi(e.what()).c_str(), L"Puentia",
                MB_OK | MB_ICONERROR);
    return 1;
  }
}
