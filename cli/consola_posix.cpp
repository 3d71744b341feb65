/*
 * POSIX takes arguments straight from argv and writes output unchanged to the standard streams.
 */
#include <unistd.h>

#include <iostream>

#include "cli/consola.h"

namespace puentia::consola {

std::vector<Argumento> Argumentos(int argc, char** argv) {
  std::vector<Argumento> argumentos;
  // Starts at 1 to skip the program's name.
  for (int i = 1; i < argc; ++i) argumentos.push_back({argv[i], std::filesystem::path(argv[i])});
  return argumentos;
}

void Salida(std::string_view texto) {
  std::cout << texto << std::flush;
}

void Errores(std::string_view texto) {
  std::cerr << texto << std::flush;
}

// POSIX never shows a message box.
bool VentanaDeAviso(std::string_view) {
  return false;
}

bool ErroresEnTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace puentia::consola
