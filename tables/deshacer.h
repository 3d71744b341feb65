// The kept sets of tables that earlier inbound runs replaced, and undoing those runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/env.h"
#include "tables/nombres.h"  // IWYU pragma: export
#include "tables/vigencia.h"

namespace puentia::tables {

// The size and checksum of a table file, as a kept set notes them (TableSum).
struct FileSum {
  std::uint64_t size = 0;
  std::uint64_t checksum = 0;
};

// One kept set: tables that were in force once, as they were, and were then replaced by an
// inbound run or by an undo.
struct Conjunto {
  std::size_t numero = 0;         // 1 for the newest, 2 for the one before...
  std::filesystem::path carpeta;  // its folder in the working folder
  // The inbound run that wrote these tables: when it ran and its document; empty when the set
  // did not note it (a set kept by an earlier version of this program).
  std::string exportada;  // "2026-12-13 09:41:07"
  std::filesystem::path documento;
  // When they were replaced, and by what: an inbound run on `sustituidas_por`, or an undo.
  std::string fecha;                      // "2026-12-13 10:02:11"
  std::filesystem::path sustituidas_por;  // empty for an undo
  bool por_deshacer = false;
  // Its description cannot be read: the set is listed, never given back, never stepped over.
  bool danado = false;
  // The times these tables were in force; empty when the set does not tell.
  std::vector<Periodo> vigencia;
  struct Tabla {
    std::string nombre;                    // "PROFT.DBF", as the working folder spelt it
    bool habia = false;                    // whether there was one in force
    std::optional<std::size_t> registros;  // its records, when the set noted them
  };
  std::vector<Tabla> tablas;  // in the order the run wrote them
  // The file of `tabla` ("PROFT") in the set; empty when the set has none.
  std::filesystem::path Archivo(std::string_view tabla) const;
  // Which tables these are, in Spanish (UTF-8): "las de \"instituto.xml\", exportado el
  // 2026-12-13 09:41:07".
  std::string QueTablas() const;
  // One line of Spanish, UTF-8, naming the tables by what they hold: "2. Tablas de
  // \"instituto.xml\", exportado el 2026-12-13 09:41:07: PROFT 20, ..."; a set an undo set aside
  // says so.
  std::string Linea() const;
};

// The kept sets of `carpeta`, newest first; the folder must have been put in order
// (RecoverWorkingFolder) by a run that has its turn at it (tables/turno.h). A set whose description
// is damaged is listed as damaged, in its place. Throws when the folder cannot be read.
std::vector<Conjunto> ConjuntosGuardados(const std::filesystem::path& carpeta, Env& env);

// What the batch command adds to an inbound run's summary, as its last line, when
// the run kept the tables it replaced.
inline constexpr std::string_view kTablasAnterioresGuardadas =
    "Las tablas anteriores se han guardado en la carpeta de trabajo;\n"
    "para volver a ellas, ejecute \"puentia-cli deshacer\".";

// The run Deshacer undid, and what it did.
struct Deshecho {
  Conjunto conjunto;                   // the set put back, as it was listed
  std::string fecha;                   // when it was replaced: "2026-12-13 09:41:07"
  std::filesystem::path documento;     // by an inbound run on this document; empty: by an undo
  std::vector<std::string> repuestas;  // tables put back, in the order the run wrote them
  std::vector<std::string> quitadas;   // tables removed: there was none before that run
  std::size_t quedan = 0;              // kept sets afterwards, the one this undo kept among them
  // Spanish, UTF-8, several lines: which run was undone and the tables.
  std::string Texto() const;
  // The same in the run log's one line: what was undone, and how many tables changed.
  std::string Anotacion() const;
};

// What the batch command says when there is nothing to undo.
inline constexpr std::string_view kNadaQueDeshacer =
    "No hay nada que deshacer: no se ha guardado ningún juego de tablas anterior en esta carpeta "
    "de trabajo.";

// Puts back the tables of the kept set `numero` of `carpeta` (1, the newest, by default: the
// tables of before the last inbound run or undo), all or nothing, under the same checks as an
// inbound run (a table held by another program refuses it, and nothing changes), removes the
// tables that run created where there were none, and takes that set away as part of the same
// step; the tables it replaces become the newest kept set, so that the undo can be undone in
// turn. The folder must have been put in order, as for ConjuntosGuardados. Nothing when there is no
// kept set at all; a number beyond them throws (NoExiste). A damaged set, or one whose tables are
// not the bytes its description noted (size and checksum), is refused (Danada), and nothing
// changes: an undo never steps over it to an older set. SOLUC is never touched.
std::optional<Deshecho> Deshacer(const std::filesystem::path& carpeta, Env& env,
                                 std::size_t numero = 1);

// What Deshacer says, as an error, when the set asked for is beyond the kept sets.
std::string FueraDeLosConjuntos(std::size_t numero, std::size_t hay);

// Which tables a timetable stored at `guardado` (SOLUC's modification time) was made on: those
// in force now, when they were in force then; else the kept set that was; else none that is
// kept. The tables in force now count from their note's time, or from the latest time one of the
// seven was written when that is later (tables written by another program, or by an earlier
// version of this one, without a note).
struct TablasDelHorario {
  enum class Cuales { kActuales, kConjunto, kNoGuardadas };
  Cuales cuales = Cuales::kActuales;
  std::optional<Conjunto> conjunto;  // for kConjunto
};
TablasDelHorario TablasDeUnHorario(const std::filesystem::path& carpeta, Env& env,
                                   std::int64_t guardado);

}  // namespace puentia::tables
