// The outbound transfer: the timetabler's solution back into a result document.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tables/tables.h"
#include "xmldoc/xmldoc.h"

namespace puentia::outbound {

// A lesson of SOLUC as the timetabler wrote it (windows-1252 texts), named in the summary when
// one of its look-ups finds no row.
struct LeccionSinFila {
  std::string profesor;  // PROF
  std::string dia;       // DIA as text
  long long hora = 0;    // HORA as integer
  std::string asig;      // ASIG
  std::string codgrupo;  // CODGRUPO
  std::string aula;      // AULA
};

// How many lessons one look-up found no row for, and the first of them in the order written.
struct BusquedaFallida {
  static constexpr std::size_t kEjemplos = 5;  // lessons kept as examples
  std::size_t total = 0;
  std::vector<LeccionSinFila> primeras;  // at most kEjemplos
};

// A code of SOLUC with a character windows-1252 lacks, so that it reads as another code.
struct CodigoNoRepresentable {
  std::string campo;    // "PROF", "ASIG", "CODGRUPO" or "AULA"
  std::string escrito;  // as SOLUC writes it in its code page, in UTF-8
  std::string leido;    // as read and compared (windows-1252): the closest letters, or "?"
};

// The codes of SOLUC that windows-1252 cannot represent, each once per field in SOLUC order.
struct CodigosNoRepresentables {
  std::size_t filas = 0;  // SOLUC rows with at least one
  std::vector<CodigoNoRepresentable> codigos;
};

// What a run wrote and which look-ups found nothing. It never changes the result document.
struct Resumen {
  std::filesystem::path resultado;  // where the result document was saved
  std::size_t profesores = 0;       // teacher entries written (one per PROFT row)
  std::size_t lecciones = 0;        // lesson entries written
  std::size_t sin_dia = 0;          // SOLUC rows of a teacher passed over because DIA is 0
  std::size_t sin_profesor = 0;     // SOLUC rows whose PROF is the ABREV of no PROFT row
  // Those PROF codes (windows-1252, as read), each with its number of rows, in the order met.
  std::vector<std::pair<std::string, std::size_t>> profesores_desconocidos;
  // SOLUC rows of a teacher passed over because DIA is blank, or HORA is blank on a placed row
  // (DIA not 0): no lesson entry. Row numbers are positions in the file, from 1, in file order.
  std::vector<std::size_t> dia_en_blanco;
  std::vector<std::size_t> hora_en_blanco;
  CodigosNoRepresentables no_representables;
  BusquedaFallida sin_asignacion;  // ASIG and CODGRUPO with no ASIGT row
  BusquedaFallida sin_tramo;       // day and slot with no DIASHORAST row
  BusquedaFallida sin_aula;        // AULA with no AULAT row
  BusquedaFallida sin_grupo;       // CODGRUPO with no GRUPOST row
  // Spanish, UTF-8, several lines; shown by the front ends after the closing message.
  std::string Texto() const;
  // The first thing passed over or not found, in one line of Spanish, UTF-8, for the run log;
  // empty when every lesson was written with all its values.
  std::string PrimerProblema() const;
};

// The run log's line of an outbound run on `documento` that went through: the teachers and
// lessons written and the summary's first problem.
tables::Anotacion Anotacion(const std::filesystem::path& documento, const Resumen& resumen);

// "ResultadoQuimbar" followed by the file name of `ArchivoActual`, in its folder.
std::filesystem::path RutaResultado(const std::filesystem::path& ArchivoActual);

// What the front ends say once the command has saved the result, before its summary.
inline constexpr std::string_view kProcesoTerminado = "Proceso Terminado";

// The outbound command: opens the eight working tables of `carpeta` exclusively, loads the
// exchange document `documento`, rebuilds its output block from SOLUC and the tables, closes the
// tables and saves the result at RutaResultado(documento). Throws puentia::Error on any failure;
// nothing is saved then. The exchange document itself is never written. A look-up table that
// lacks a field fails the run (NoExiste, naming the table and the field) only when a lesson needs
// that field's value.
Resumen Importar(const std::filesystem::path& documento, const std::filesystem::path& carpeta);

// The same for the window, which keeps the document: `al_empezar`, when given, is called first,
// before any table is opened; once the tables are open the document is loaded into `DocumentoXML`
// (what that held is released, and it stays empty when the document does not load), which holds
// the result afterwards.
Resumen Importar(const std::filesystem::path& documento, const std::filesystem::path& carpeta,
                 std::optional<xmldoc::Document>& DocumentoXML,
                 const std::function<void()>& al_empezar);

}  // namespace puentia::outbound
