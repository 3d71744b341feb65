#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <memory>

#include "base/base.h"
#include "cli/consola.h"

namespace puentia::consola {
namespace {

void Escribir(DWORD cual, std::string_view texto) {
  const HANDLE destino = ::GetStdHandle(cual);
  if (destino == INVALID_HANDLE_VALUE || destino == nullptr) return;
  DWORD modo = 0;
  if (::GetConsoleMode(destino, &modo)) {
    // A console shows UTF-16 whatever its code page is.
    const std::wstring wide = WideFromUtf8(texto);
    DWORD escritos = 0;
    ::WriteConsoleW(destino, wide.data(), static_cast<DWORD>(wide.size()), &escritos, nullptr);
    return;
  }
  // A file or a pipe gets the console's code page, which `type`, `more`, findstr and PowerShell's
  // reading of a program's output all expect (the system's OEM page when there is no console).
  // A character the page lacks becomes "?"; the JSON summary keeps every one.
  UINT pagina = ::GetConsoleOutputCP();
  if (pagina == 0) pagina = ::GetOEMCP();
  std::wstring ancho;
  ancho.reserve(texto.size() + texto.size() / 16);
  for (const wchar_t c : WideFromUtf8(texto)) {
    if (c == L'\n') ancho += L'\r';
    ancho += c;
  }
  std::string bytes;
  if (!ancho.empty()) {
    const int n = ::WideCharToMultiByte(pagina, 0, ancho.data(), static_cast<int>(ancho.size()),
                                        nullptr, 0, nullptr, nullptr);
    bytes.resize(static_cast<std::size_t>(n));
    ::WideCharToMultiByte(pagina, 0, ancho.data(), static_cast<int>(ancho.size()), bytes.data(), n,
                          nullptr, nullptr);
  }
  for (std::string_view resto = bytes; !resto.empty();) {
    DWORD escritos = 0;
    if (!::WriteFile(destino, resto.data(), static_cast<DWORD>(resto.size()), &escritos, nullptr) ||
        escritos == 0) {
      return;  // a closed pipe: nobody is reading any more
    }
    resto.remove_prefix(escritos);
  }
}

}  // namespace

std::vector<Argumento> Argumentos(int, char**) {
  int cuantos = 0;
  const std::unique_ptr<wchar_t*, decltype(&::LocalFree)> lista(
      ::CommandLineToArgvW(::GetCommandLineW(), &cuantos), &::LocalFree);
  std::vector<Argumento> argumentos;
  if (!lista) return argumentos;
  for (int i = 1; i < cuantos; ++i) {
    const std::wstring_view wide = lista.get()[i];
    argumentos.push_back({Utf8FromWide(wide), std::filesystem::path(std::wstring(wide))});
  }
  return argumentos;
}

void Salida(std::string_view texto) {
  Escribir(STD_OUTPUT_HANDLE, texto);
}

void Errores(std::string_view texto) {
  Escribir(STD_ERROR_HANDLE, texto);
}

bool VentanaDeAviso(std::string_view texto) {
  // Started from Explorer, the program has a console made for it alone, which closes with it.
  // A program started by another one with no console window (CREATE_NO_WINDOW) is not asked.
  DWORD procesos[2];
  if (::GetConsoleProcessList(procesos, 2) != 1) return false;
  const HWND consola = ::GetConsoleWindow();
  if (consola == nullptr || !::IsWindowVisible(consola)) return false;
  DWORD modo = 0;
  if (!::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &modo)) return false;
  ::ShowWindow(consola, SW_HIDE);
  ::MessageBoxW(nullptr, WideFromUtf8(texto).c_str(), L"Puentia", MB_OK | MB_ICONINFORMATION);
  return true;
}

bool ErroresEnTerminal() {
  const HANDLE errores = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD modo = 0;
  return errores != INVALID_HANDLE_VALUE && errores != nullptr &&
         ::GetConsoleMode(errores, &modo) != 0;
}

}  // namespace puentia::consola
