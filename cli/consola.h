// What the batch programs take from the system and give back to it: their arguments and their
// output. On Windows the narrow main() loses every character outside the ANSI code page, so the
// arguments are taken wide, and the output is written so that a console, a pipe and a file all
// show it right. The core never sees any of it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/base.h"

namespace puentia::consola {

// One argument of the command line, as UTF-8 text (to compare and to show) and as a path that
// keeps every character the system gave.
struct Argumento {
  std::string texto;
  std::filesystem::path ruta;
};

// The program's arguments after its own name. argc and argv are main()'s: what POSIX gives;
// Windows' own wide command line is read instead.
std::vector<Argumento> Argumentos(int argc, char** argv);

// Writes UTF-8 text to standard output or standard error. POSIX: as it is. Windows: to a console
// as UTF-16; to a pipe or a file in the console's code page (the system's OEM page without a
// console), with "\r\n" line ends, a character the page lacks written as "?".
void Salida(std::string_view texto);
void Errores(std::string_view texto);

// Windows: when the program was started with a console of its own that closes with it (from
// Explorer), shows `texto` in a message box instead, and returns true once it is closed.
// Otherwise, and on POSIX, shows nothing and returns false.
bool VentanaDeAviso(std::string_view texto);

// True when standard error is a terminal (a console on Windows), not a pipe or a file.
bool ErroresEnTerminal();

// A run's progress on standard error, one line rewritten in place ("Profesores: 12 de 150"), when
// standard error is a terminal; nothing at all when it is piped or redirected. The line is
// cleared by Borrar, or when this goes, so that what follows starts on a clean line.
class LineaDeAvance {
 public:
  LineaDeAvance();
  ~LineaDeAvance();
  LineaDeAvance(const LineaDeAvance&) = delete;
  LineaDeAvance& operator=(const LineaDeAvance&) = delete;

  // What the core calls: nothing when standard error is no terminal. Valid while this lives.
  const puentia::AlAvanzar& Funcion() const { return al_avanzar_; }
  void Borrar();

 private:
  void Mostrar(const Avance& avance);

  puentia::AlAvanzar al_avanzar_;
  std::size_t escritos_ = 0;  // characters of the line shown
};

}  // namespace puentia::consola
