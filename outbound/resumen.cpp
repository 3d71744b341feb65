#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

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

// Enough row numbers and codes to find them without flooding the screen.
constexpr std::size_t kMostrados = 10;

void FilasEnBlanco(std::string& texto, const std::vector<std::size_t>& filas,
                   const std::string& que) {
  if (filas.empty()) return;
  texto += "Filas de SOLUC " + que + ", omitidas: " + std::to_string(filas.size()) + " (" +
           (filas.size() == 1 ? "fila " : "filas ");
  const std::size_t mostradas = std::min(filas.size(), kMostrados);
  for (std::size_t i = 0; i < mostradas; ++i) {
    if (i > 0) texto += (i + 1 == filas.size()) ? " y " : ", ";
    texto += std::to_string(filas[i]);
  }
  if (mostradas < filas.size()) texto += " y " + std::to_string(filas.size() - mostradas) + " más";
  texto += ")\n";
}

void NoRepresentables(std::string& texto, const CodigosNoRepresentables& n) {
  if (n.codigos.empty()) return;
  texto +=
      "Códigos de SOLUC con caracteres que windows-1252 no tiene, leídos con la letra más "
      "parecida o \"?\": " +
      std::to_string(n.codigos.size()) + ", en " + std::to_string(n.filas) +
      (n.filas == 1 ? " fila\n" : " filas\n");
  const std::size_t mostrados = std::min(n.codigos.size(), kMostrados);
  for (std::size_t i = 0; i < mostrados; ++i) {
    const CodigoNoRepresentable& c = n.codigos[i];
    // The code as written is UTF-8 already; as read, it is windows-1252.
    texto += "  " + c.campo + " \"" + c.escrito + "\", leído " + Quoted(c.leido) + "\n";
  }
  if (mostrados < n.codigos.size()) {
    texto += "  y " + std::to_string(n.codigos.size() - mostrados) + " más\n";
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
    // Every unknown code, so that the timetable's author can see which teachers went missing.
    for (const auto& [codigo, filas] : profesores_desconocidos) {
      texto += "  PROF " + Quoted(codigo) + ": " + std::to_string(filas) +
               (filas == 1 ? " fila\n" : " filas\n");
    }
  }
  FilasEnBlanco(texto, dia_en_blanco, "con DIA en blanco");
  FilasEnBlanco(texto, hora_en_blanco, "colocadas con HORA en blanco");
  NoRepresentables(texto, no_representables);
  if (sin_asignacion.total + sin_tramo.total + sin_aula.total + sin_grupo.total == 0) {
    texto += "Todas las sesiones han encontrado sus valores en las tablas\n";
  }
  Busqueda(texto, sin_asignacion, "materia y grupo en ASIGT (X_ACTIVIDAD, X_MATERIAOMC vacíos)");
  Busqueda(texto, sin_tramo, "día y hora en DIASHORAST (N_DIASEMANA, X_TRAMO vacíos)");
  Busqueda(texto, sin_aula, "aula en AULAT (X_DEPCENTRO vacío)");
  Busqueda(texto, sin_grupo, "grupo en GRUPOST (X_UNIDAD vacío)");
  return texto;
}

std::string Resumen::PrimerProblema() const {
  if (sin_profesor > 0 && !profesores_desconocidos.empty()) {
    return "Filas de SOLUC de un profesor que no está en PROFT: " + std::to_string(sin_profesor) +
           " (PROF " + Quoted(profesores_desconocidos.front().first) + ")";
  }
  if (!dia_en_blanco.empty()) {
    return "Filas de SOLUC con DIA en blanco: " + std::to_string(dia_en_blanco.size()) + " (fila " +
           std::to_string(dia_en_blanco.front()) + ")";
  }
  if (!hora_en_blanco.empty()) {
    return "Filas de SOLUC colocadas con HORA en blanco: " + std::to_string(hora_en_blanco.size()) +
           " (fila " + std::to_string(hora_en_blanco.front()) + ")";
  }
  if (!no_representables.codigos.empty()) {
    const CodigoNoRepresentable& c = no_representables.codigos.front();
    return "Códigos de SOLUC que windows-1252 no tiene: " +
           std::to_string(no_representables.codigos.size()) + " (" + c.campo + " \"" + c.escrito +
           "\")";
  }
  const std::pair<const BusquedaFallida*, const char*> busquedas[] = {
      {&sin_asignacion, "materia y grupo en ASIGT"},
      {&sin_tramo, "día y hora en DIASHORAST"},
      {&sin_aula, "aula en AULAT"},
      {&sin_grupo, "grupo en GRUPOST"}};
  for (const auto& [b, que] : busquedas) {
    if (b->total == 0) continue;
    std::string texto = "Sesiones sin " + std::string(que) + ": " + std::to_string(b->total);
    if (!b->primeras.empty()) texto += " (" + Leccion(b->primeras.front()) + ")";
    return texto;
  }
  return {};
}

}  // namespace puentia::outbound
