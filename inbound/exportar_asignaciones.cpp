// ExportarAsignaciones: each row of MATERIAS into ASIGT, one record per group of its course.
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "inbound/inbound.h"
#include "inbound/lectura.h"
#include "tables/componentes.h"
#include "tables/tables.h"

namespace puentia::inbound {

namespace {

// A group as GRUPOST holds it.
struct Grupo {
  std::string abrev;
  std::string nivel;
  std::string curso;
  std::string grupo;
};

// The groups of each course key, in table order.
std::unordered_map<std::string, std::vector<Grupo>> GruposPorCurso(tables::Table& grupost) {
  std::unordered_map<std::string, std::vector<Grupo>> grupos;
  for (grupost.First(); !grupost.Eof(); grupost.Next()) {
    grupos[grupost.AsString(tables::GRUPOST::CLAVECURSO)].push_back(
        {grupost.AsString(tables::GRUPOST::ABREV), grupost.AsString(tables::GRUPOST::NIVEL),
         grupost.AsString(tables::GRUPOST::CURSO), grupost.AsString(tables::GRUPOST::GRUPO)});
  }
  return grupos;
}

// Whole hours of a subject from its weekly minutes, never below one.
long long Horas(const xmldoc::Lists& documento, std::size_t fila, const std::string& minutos) {
  if (minutos.empty()) return 1;
  const auto valor = EnteroEstricto(minutos);
  if (!valor) {
    ValorIlegible(documento, "MATERIAS", fila, "unos minutos", minutos,
                  "que no son un número entero");
  }
  const double horas = std::ceil(static_cast<double>(*valor) / 60.0);
  return horas < 1 ? 1 : static_cast<long long>(horas);
}

// Up to 13 hours the timetabler reads one "1" per weekly session; beyond, the hours over 13
// lead the thirteen sessions.
std::string Sesiones(long long horas) {
  if (horas <= 13) return std::string(static_cast<std::size_t>(horas), '1');
  return std::to_string(horas - 13) + std::string(13, '1');
}

// The task code of a subject by its name: library duty, other duty, or teaching. Only the
// letters a to z are upper-cased, as the timetabler's own comparison does.
std::string Tarea(std::string nombre) {
  for (char& c : nombre) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (nombre.find("BIBLIO") != std::string::npos) return "286";
  if (nombre.find("GUARD") != std::string::npos) return "281";
  return "156";
}

}  // namespace

void ExportarAsignaciones(const xmldoc::Lists& DocumentoXML, tables::Staging& staging,
                          Resumen& resumen) {
  tables::Table asigt = staging.Recreate(tables::ASIGT::kTabla);
  tables::TableComponent wwTableGrupos(staging.Folder(), tables::GRUPOST::kTabla.name,
                                       staging.Platform());
  wwTableGrupos.Open();
  const auto grupos_por_curso = GruposPorCurso(wwTableGrupos.table());
  // The subjects step's codes, given again row after row: CASIG must name the same subject as
  // ASIGNOMT.COD.
  CodigosMaterias codigos;

  ListaDelPaso lista(DocumentoXML, kSeleccionMaterias, "MATERIAS", tables::ASIGT::kTabla, resumen);
  const std::size_t filas = lista.RowCount();
  std::size_t escritas = 0;
  std::size_t con_registro = 0;
  for (std::size_t i = 0; i < filas; ++i) {
    if (!lista.TomarFila(i)) continue;
    const std::string nombre = lista.Value(0);
    const std::string clave = lista.Value(1);
    const std::string codigo_largo = lista.Value(2);
    const std::string clave_curso = lista.Value(3);
    const std::string minutos = lista.Value(4);
    // The rows the subjects step passed over for want of a code take none here either.
    if (codigo_largo.empty()) {
      lista.Omitir(Resumen::Motivo::SinClave, {}, std::string(kCodigoDeMateria));
      continue;
    }
    // Every row takes its code, as in ASIGNOMT, a row without groups too.
    bool nueva = false;
    const std::string& casig = codigos.Cod(codigo_largo, lista.Fila(), nueva);
    if (clave_curso.empty()) {
      lista.Omitir(Resumen::Motivo::SinClave, {}, std::string(kClaveDeCurso));
      continue;
    }
    // Course keys are compared as GRUPOST stores them, so that a key longer than CLAVECURSO
    // still finds its groups.
    const auto grupos =
        grupos_por_curso.find(ComoSeGuarda(clave_curso, tables::GRUPOST::CLAVECURSO));
    if (grupos == grupos_por_curso.end()) {
      lista.Omitir(Resumen::Motivo::CursoSinGrupos, clave_curso);
      continue;
    }
    lista.Guardado(clave, tables::ASIGT::CLAVE);
    // Worked out only for a row that has groups: the minutes of a row that gives no record are
    // never converted.
    const long long horas = Horas(DocumentoXML, i + 1, minutos);
    const std::string sesiones = Sesiones(horas);
    const std::string tarea = Tarea(nombre);
    for (const Grupo& grupo : grupos->second) {
      asigt.Append();
      asigt.SetString(tables::ASIGT::CASIG, casig);
      asigt.SetString(tables::ASIGT::CGRUP, grupo.abrev);
      asigt.SetString(tables::ASIGT::CAULA, "");
      asigt.SetString(tables::ASIGT::TURNO, "");
      asigt.SetString(tables::ASIGT::NIVEL, grupo.nivel);
      asigt.SetString(tables::ASIGT::CURSO, grupo.curso);
      asigt.SetString(tables::ASIGT::GRUPO, grupo.grupo);
      asigt.SetFloat(tables::ASIGT::HORAS, static_cast<double>(horas));
      asigt.SetString(tables::ASIGT::SESIONES, sesiones);
      asigt.SetString(tables::ASIGT::CLAVE, clave);
      asigt.SetString(tables::ASIGT::CLAVECURSO, clave_curso);
      asigt.SetString(tables::ASIGT::TAREA, tarea);
      asigt.Post();
      ++escritas;
    }
    ++con_registro;
  }
  asigt.Close();
  lista.Contar(con_registro);
  wwTableGrupos.Close();
  resumen.registros.emplace_back(tables::ASIGT::kTabla.name, escritas);
}

}  // namespace puentia::inbound
