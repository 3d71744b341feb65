// Puentia on Windows: the window. `puentia.exe [DOCUMENTO]`: a document given is the one the file
// dialog proposes first. The working folder is C:\KTEMP, unless the machine's administrator fixed
// one or the user chose another one in the window's menu, which is remembered.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <exception>
#include <filesystem>
#include <memory>

#include "app/controlador.h"
#include "app/win32/dialogos.h"
#include "app/win32/main_form.h"
#include "tables/tables.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int mostrar) {
  // The common controls of the manifest's version, which every button and box of the program
  // uses.
  const INITCOMMONCONTROLSEX controles{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controles);
  // COM for the shell's folder dialog.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  try {
    puentia::Env& env = puentia::Env::Default();
    puentia::win32::TMForm MForm(
        env, puentia::tables::DefaultWorkingFolder(env),
        std::make_unique<puentia::win32::DialogosWin32>(),
        puentia::ventana::CarpetaDelDialogoPorDefecto(env),
        puentia::ventana::Preferencias(env, puentia::ventana::ArchivoDePreferencias(env)));
    int cuantos = 0;
    if (LPWSTR* argumentos = CommandLineToArgvW(GetCommandLineW(), &cuantos)) {
      if (cuantos > 1) MForm.Proponer(std::filesystem::absolute(argumentos[1]));
      LocalFree(argumentos);
    }
    ShowWindow(MForm.Handle(), mostrar);
    UpdateWindow(MForm.Handle());
    return puentia::win32::BucleDeMensajes(MForm);
  } catch (const std::exception& e) {
    MessageBoxW(nullptr, puentia::win32::AnchoAnsi(e.what()).c_str(), L"Puentia",
                MB_OK | MB_ICONERROR);
    return 1;
  }
}
