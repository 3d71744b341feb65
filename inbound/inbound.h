// The inbound transfer: the exchange document's lists into the seven working tables.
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

namespace puentia::inbound {

// What a run wrote and what it passed over. It never changes what is written.
struct Resumen {
  // Why a row of a list gave no record to a table.
  enum class Motivo {
    MenosDeDosValores,  // a row of a positional list with fewer than two values
    CodigoRepetido,     // MATERIAS into ASIGNOMT: a long code an earlier row already gave
    CursoSinGrupos,     // MATERIAS into ASIGT: no group of GRUPOST has the row's course key
    OrdenNoValido,      // INTERVALOS: ORDEN missing, not 1 to 40, or written with a leading zero
  };

  // One row of a list that gave no record to a table.
  struct Omision {
    std::string lista;  // "MATERIAS"
    std::string tabla;  // "ASIGT"
    Motivo motivo = Motivo::MenosDeDosValores;
    std::size_t fila = 0;  // from 1, in document order among the rows of the list
    std::string valor;     // windows-1252: the course key or the ORDEN text that decided it
  };

  // Records written, per table, in the order the tables were written: {"ASIGNOMT", 14}, ...
  std::vector<std::pair<std::string, std::size_t>> registros;
  // Rows passed over, in the order the steps met them.
  std::vector<Omision> omisiones;
  // Texts of the document stored with letters windows-1252 lacks replaced by the closest ones it
  // has, or by "?" (see Cp1252FromUtf8): one per text, however many letters it had.
  std::size_t textos_con_letras_sustituidas = 0;

  // Spanish, UTF-8, several lines: records written per table, the texts with letters replaced
  // (when any), then the rows passed over grouped by list, table and reason, with their row
  // numbers. Shown after the closing message.
  std::string Texto() const;
  // The first row passed over that is a problem (repeated subject codes are not), in one line
  // of Spanish, UTF-8, for the run log; empty when there is none.
  std::string PrimerProblema() const;
};

// The six steps, in the order the command runs them. Each re-creates its tables in `staging`,
// reads its list(s) from `DocumentoXML`, and adds what it skipped to `resumen`. Any failure throws
// puentia::Error saying which list, row, value and text.
void ExportarMaterias(const xmldoc::Document& DocumentoXML, tables::Staging& staging,
                      Resumen& resumen);
void ExportarProfesores(const xmldoc::Document& DocumentoXML, tables::Staging& staging,
                        Resumen& resumen);
void ExportarAulas(const xmldoc::Document& DocumentoXML, tables::Staging& staging,
                   Resumen& resumen);
void ExportarCursosGrupos(const xmldoc::Document& DocumentoXML, tables::Staging& staging,
                          Resumen& resumen);
// Reads the groups ExportarCursosGrupos staged, through the groups table component.
void ExportarAsignaciones(const xmldoc::Document& DocumentoXML, tables::Staging& staging,
                          Resumen& resumen);
void ExportarTramos(const xmldoc::Document& DocumentoXML, tables::Staging& staging,
                    Resumen& resumen);

// The run log's line of an inbound run on `documento` that went through: the records per table
// and the summary's first problem.
tables::Anotacion Anotacion(const std::filesystem::path& documento, const Resumen& resumen);

// What the front ends say once the command has written the tables, before its summary.
inline constexpr std::string_view kProcesoFinalizado = "Proceso finalizado";

// The inbound command: loads the exchange document `documento`, refuses it unless its root is
// SERVICIO, and runs the six steps in order into a staging folder of `carpeta`, committed only
// when all have succeeded. On any failure it throws puentia::Error and the working folder is left
// byte-identical.
Resumen Exportar(const std::filesystem::path& documento, const std::filesystem::path& carpeta);

// The same for the window, which keeps the document: it is loaded into `DocumentoXML` (what that
// held is released, and it stays empty when the document does not load), and `al_empezar`, when
// given, is called once it has loaded, before any table is touched.
Resumen Exportar(const std::filesystem::path& documento, const std::filesystem::path& carpeta,
                 std::optional<xmldoc::Document>& DocumentoXML,
                 const std::function<void()>& al_empezar);

// What the inbound command would do to a working folder, found without changing anything in it.
struct Comprobacion {
  // Records per table, now in the working folder and after the run.
  struct Tabla {
    std::string nombre;                // "PROFT"
    std::optional<std::size_t> ahora;  // nothing when the working folder has no such table
    std::size_t despues = 0;
  };
  // The codes of one table that the run would add or take away (windows-1252, in table order).
  struct Codigos {
    std::string que;  // "Profesores (PROFT.ABREV)"
    std::vector<std::string> aparecen;
    std::vector<std::string> desaparecen;
  };

  Resumen resumen;               // the summary the run would give
  std::vector<Tabla> tablas;     // the seven tables, in the order the run writes them
  std::vector<Codigos> codigos;  // teachers, groups and subjects
  // Spanish, UTF-8, several lines: the summary, then the tables' counts and the codes.
  std::string Texto() const;
};

// The inbound command on `documento` into a throwaway folder outside `carpeta` (under the
// system's temporary folder, removed afterwards), compared with the tables of `carpeta`, which
// is only read. Throws puentia::Error, as the command would, when the document would be refused,
// and when a table of `carpeta` cannot be read.
Comprobacion Comprobar(const std::filesystem::path& documento, const std::filesystem::path& carpeta,
                       Env& env = Env::Default());

}  // namespace puentia::inbound
