// The summary of an inbound run in short Spanish lines.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/base.h"
#include "inbound/inbound.h"

namespace puentia::inbound {

namespace {

// Rows of one list passed over for one reason, and the tables they did not reach.
struct Grupo {
  std::string lista;
  Resumen::Motivo motivo;
  std::vector<std::string> tablas;
  std::vector<std::pair<std::size_t, std::string>> filas;
};

std::string Cantidad(std::size_t n, std::string_view singular, std::string_view plural) {
  return std::to_string(n) + " " + std::string(n == 1 ? singular : plural);
}

std::string Descripcion(const Grupo& grupo) {
  const std::size_t n = grupo.filas.size();
  switch (grupo.motivo) {
    case Resumen::Motivo::MenosDeDosValores:
      return Cantidad(n, "fila con menos de dos valores", "filas con menos de dos valores");
    case Resumen::Motivo::CodigoRepetido:
      return Cantidad(n, "fila repite", "filas repiten") +
             " el código de una materia ya anotada (una fila por materia)";
    case Resumen::Motivo::CursoSinGrupos:
      return Cantidad(n, "fila cuyo curso no tiene grupos", "filas cuyo curso no tiene grupos");
    case Resumen::Motivo::OrdenNoValido:
      return Cantidad(n, "intervalo", "intervalos") +
             " sin un ORDEN de 1 a 40 escrito sin ceros delante";
  }
  return {};
}

std::string Fila(const Grupo& grupo, const std::pair<std::size_t, std::string>& fila) {
  std::string texto = std::to_string(fila.first);
  if (grupo.motivo == Resumen::Motivo::CursoSinGrupos) {
    texto += " (curso " + Quoted(fila.second) + ")";
  } else if (grupo.motivo == Resumen::Motivo::OrdenNoValido) {
    texto += fila.second.empty() ? " (sin ORDEN)" : " (ORDEN " + Quoted(fila.second) + ")";
  }
  return texto;
}

// Every row, so that each can be found in the document.
std::string Filas(const Grupo& grupo) {
  const std::size_t n = grupo.filas.size();
  std::string texto = n == 1 ? "fila " : "filas ";
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) texto += (i + 1 == n) ? " y " : ", ";
    texto += Fila(grupo, grupo.filas[i]);
  }
  return texto;
}

std::vector<Grupo> Agrupar(const std::vector<Resumen::Omision>& omisiones) {
  std::vector<Grupo> por_tabla;
  for (const auto& omision : omisiones) {
    auto grupo = std::find_if(por_tabla.begin(), por_tabla.end(), [&](const Grupo& g) {
      return g.lista == omision.lista && g.motivo == omision.motivo &&
             g.tablas.front() == omision.tabla;
    });
    if (grupo == por_tabla.end()) {
      por_tabla.push_back({omision.lista, omision.motivo, {omision.tabla}, {}});
      grupo = std::prev(por_tabla.end());
    }
    grupo->filas.emplace_back(omision.fila, omision.valor);
  }
  // MATERIAS is read by two steps, which pass over the same short rows: one line for both.
  std::vector<Grupo> grupos;
  for (auto& grupo : por_tabla) {
    auto igual = std::find_if(grupos.begin(), grupos.end(), [&](const Grupo& g) {
      return g.lista == grupo.lista && g.motivo == grupo.motivo && g.filas == grupo.filas;
    });
    if (igual != grupos.end()) {
      igual->tablas.push_back(grupo.tablas.front());
    } else {
      grupos.push_back(std::move(grupo));
    }
  }
  return grupos;
}

}  // namespace

std::string Resumen::Texto() const {
  std::string texto = "Registros escritos:\n";
  for (const auto& [tabla, n] : registros) {
    std::string linea = "  " + tabla;
    linea.resize(std::max<std::size_t>(linea.size() + 1, 14), ' ');
    texto += linea + std::to_string(n) + "\n";
  }
  if (textos_con_letras_sustituidas > 0) {
    texto += Cantidad(textos_con_letras_sustituidas, "texto", "textos") +
             " del documento con letras que windows-1252 no tiene, guardadas con la más "
             "parecida o \"?\".\n";
  }
  // Subject rows that repeat a code are how the list is made (a subject once per course), not a
  // problem: they are said apart, in one line, so that the problems stand out.
  std::vector<Omision> problemas;
  std::size_t repetidas = 0;
  for (const Omision& omision : omisiones) {
    if (omision.motivo == Motivo::CodigoRepetido) {
      ++repetidas;
    } else {
      problemas.push_back(omision);
    }
  }
  if (repetidas > 0) {
    std::size_t materias = 0;
    for (const auto& [tabla, n] : registros) {
      if (tabla == "ASIGNOMT") materias = n;
    }
    texto += "MATERIAS: " + Cantidad(materias, "materia", "materias") + " de " +
             Cantidad(materias + repetidas, "fila", "filas") + ": una materia por código.\n";
  }
  if (problemas.empty()) {
    texto += "Todas las filas del documento han pasado a las tablas.\n";
    return texto;
  }
  texto += "Filas del documento que no han dado registro:\n";
  for (const Grupo& grupo : Agrupar(problemas)) {
    std::string tablas;
    for (const auto& tabla : grupo.tablas) tablas += (tablas.empty() ? "" : ", ") + tabla;
    texto += "  " + grupo.lista + " (" + tablas + "): " + Descripcion(grupo) + ": " + Filas(grupo) +
             ".\n";
  }
  return texto;
}

std::string Resumen::PrimerProblema() const {
  for (const Omision& omision : omisiones) {
    if (omision.motivo == Motivo::CodigoRepetido) continue;
    const Grupo grupo{
        omision.lista, omision.motivo, {omision.tabla}, {{omision.fila, omision.valor}}};
    return grupo.lista + " (" + omision.tabla + "): " + Descripcion(grupo) + ": " + Filas(grupo);
  }
  return {};
}

}  // namespace puentia::inbound
