#include "base/base.h"

namespace puentia {

void Avisador::Paso(std::string_view paso, std::size_t total, std::size_t hechos) {
  avance_ = Avance{paso, hechos, total};
  if (al_avanzar_) Avisar(hechos);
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
