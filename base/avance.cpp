#include "base/base.h"

namespace puentia {

void Avisador::Paso(std::string_view paso, std::size_t total, std::size_t hechos) {
  avance_ = Avance{paso, hechos, total};
  if (al_avanzar_) Avisar(hechos);
}

void Avisador::PasoDeLaOrden(std::string_view paso, std::size_t numero, std::size_t de) {
  avance_ = Avance{paso, numero, de, true};
  if (al_avanzar_) Avisar(numero);
}

std::string TextoDeAvance(const Avance& avance) {
  if (avance.de_pasos) {
    return "Paso " + Miles(avance.hechos + 1) + " de " + Miles(avance.total) + ": " +
           std::string(avance.paso);
  }
  if (avance.total == 0) return std::string(avance.paso);
  return std::string(avance.paso) + ": " + Miles(avance.hechos) + " de " + Miles(avance.total);
}

void Avisador::Hechos(std::size_t hechos) {
  if (!al_avanzar_) return;
  // Most calls end here: a clock read is cheap next to a row, and far cheaper than a repaint.
  if (std::chrono::steady_clock::now() - ultimo_ < kIntervalo) return;
  Avisar(hechos);
}

void Avisador::Avisar(std::size_t hechos) {
  avance_.hechos = hechos;
  ultimo_ = std::chrono::steady_clock::now();
  al_avanzar_(avance_);
}

}  // namespace puentia
