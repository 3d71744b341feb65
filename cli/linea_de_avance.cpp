#include <algorithm>
#include <string>
#include <string_view>

#include "cli/consola.h"

namespace puentia::consola {
namespace {

// Characters, not bytes, of a UTF-8 text: what a terminal's column count goes by.
std::size_t Caracteres(std::string_view texto) {
  std::size_t n = 0;
  for (const char c : texto) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace

LineaDeAvance::LineaDeAvance() {
  if (ErroresEnTerminal()) al_avanzar_ = [this](const Avance& avance) { Mostrar(avance); };
}

LineaDeAvance::~LineaDeAvance() {
  Borrar();
}

// Blanks over the old line rather than a terminal's escape sequence: every console knows "\r".
void LineaDeAvance::Mostrar(const Avance& avance) {
  const std::string texto = TextoDeAvance(avance);
  const std::size_t caracteres = Caracteres(texto);
  std::string linea(1, '\r');
  linea += texto;
  if (caracteres < escritos_) linea.append(escritos_ - caracteres, ' ');
  Errores(linea);
  escritos_ = std::max(escritos_, caracteres);
}

void LineaDeAvance::Borrar() {
  if (escritos_ == 0) return;
  std::string blancos(escritos_ + 2, ' ');
  blancos.front() = '\r';
  blancos.back() = '\r';
  Errores(blancos);
  escritos_ = 0;
}

}  // namespace puentia::consola
