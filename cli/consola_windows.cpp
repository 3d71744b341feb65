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
  std::string bytes;
  bytes.reserve(texto.size() + texto.size() / 16);
  for (const char c : texto) {
    if (c == '\n') bytes += '\r';
    bytes += c;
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

bool ErroresEnTerminal() {
  const HANDLE errores = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD modo = 0;
  return errores != INVALID_HANDLE_VALUE && errores != nullptr &&
         ::GetConsoleMode(errores, &modo) != 0;
}

}  // namespace puentia::consola
