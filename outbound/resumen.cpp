#include <string>

#include "base/base.h"
#include "outbound/outbound.h"

namespace puentia::outbound {
namespace {

std::string Leccion(const LeccionSinFila& l) {
  return "profesor " + Quoted(l.profesor) + ", día " + Quoted(l.dia) + ", hora " +
         std::to_string(l.hora) + ": materia " + Quoted(l.asig) + ", grupo " + Quoted(l.codgrupo) +
         ", aula " + Quoted(l.aula);
}

void Busqueda(std::string& texto, const BusquedaFallida& b, const std::string& que) {
  if (b.total == 0) return;
  texto += "Sesiones sin " + que + ": " + std::to_string(b.total) + "\n";
  for (const auto& l : b.primeras) texto += "  " + Leccion(l) + "\n";
  if (b.total > b.primeras.size()) {
    texto += "  y " + std::to_string(b.total - b.primeras.size()) + " más\n";
  }
}

}  // namespace

std::string Resumen::Texto() const {
  std::string texto = "Documento de resultado: " + PathText(resultado) + "\n";
  texto += "Profesores escritos: " + std::to_string(profesores) + "\n";
  texto += "Sesiones escritas: " + std::to_string(lecciones) + "\n";
  if (sin_dia > 0) {
    texto += "Filas de SOLUC sin colocar (DIA 0), omitidas: " + std::to_string(sin_dia) + "\n";
  }
  if (sin_profesor > 0) {
    texto += "Filas de SOLUC de un profesor que no está en PROFT, omitidas: " +
             std::to_string(sin_profesor) + "\n";
  }
  if (sin_asignacion.total + sin_tramo.total + sin_aula.total + sin_grupo.total == 0) {
    texto += "Todas las sesiones han encontrado sus valores en las tablas\n";
  }
  Busqueda(texto, sin_asignacion, "materia y grupo en ASIGT (X_ACTIVIDAD, X_MATERIAOMC vacíos)");
  Busqueda(texto, sin_tramo, "día y hora en DIASHORAST (N_DIASEMANA, X_TRAMO vacíos)");
  Busqueda(texto, sin_aula, "aula en AULAT (X_DEPCENTRO vacío)");
  Busqueda(texto, sin_grupo, "grupo en GRUPOST (X_UNIDAD vacío)");
  return texto;
}

}  // namespace puentia::outbound
