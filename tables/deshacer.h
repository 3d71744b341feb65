// The kept sets of tables that earlier inbound runs replaced, and undoing those runs.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/env.h"

namespace puentia::tables {

// How many kept sets a working folder holds at most: the newest ones.
inline constexpr std::size_t kConjuntosGuardados = 5;

// One kept set: the tables an inbound run replaced, as they were before it.
struct Conjunto {
  std::size_t numero = 0;          // 1 for the newest, 2 for the one before...
  std::filesystem::path carpeta;   // its folder in the working folder
  std::string fecha;               // when that run replaced them: "2026-12-13 09:41:07"
  std::filesystem::path documento; // the document that run was given
  struct Tabla {
    std::string nombre;                   // "PROFT.DBF", as the working folder spelt it
    bool habia = false;                   // whether there was one before that run
    std::optional<std::size_t> registros; // its records then, when the set noted them
  };
  std::vector<Tabla> tablas;  // in the order the run wrote them
  // One line of Spanish, UTF-8: "2. 2026-12-13 09:41:07, instituto.xml: PROFT 20, ..."
  std::string Linea() const;
};

// The kept sets of `carpeta`, newest first, after putting the folder in order
// (RecoverWorkingFolder). A set whose description is damaged is left out. Throws when the folder
// cannot be read.
std::vector<Conjunto> ConjuntosGuardados(const std::filesystem::path& carpeta, Env& env);

// What the batch command adds to an inbound run's summary, as its last line, when
// the run kept the tables it replaced.
inline constexpr std::string_view kTablasAnterioresGuardadas =
    "Las tablas anteriores se han guardado en la carpeta de trabajo;\n"
    "para volver a ellas, ejecute \"puentia-cli deshacer\".";

// The run Deshacer undid, and what it did.
struct Deshecho {
  std::string fecha;                   // when that run replaced the tables: "2026-12-13 09:41:07"
  std::filesystem::path documento;     // the document it was given
  std::vector<std::string> repuestas;  // tables put back, in the order the run wrote them
  std::vector<std::string> quitadas;   // tables removed: there was none before that run
  std::size_t quedan = 0;              // kept sets left afterwards
  // Spanish, UTF-8, several lines: which run was undone and the tables.
  std::string Texto() const;
};

// What the batch command says when there is nothing to undo.
inline constexpr std::string_view kNadaQueDeshacer =
    "No hay nada que deshacer: no se ha guardado ningún juego de tablas anterior en esta carpeta "
    "de trabajo.";

// Puts back the tables of the kept set `numero` of `carpeta` (1, the newest, by default: the
// tables of before the last inbound run), all or nothing, under the same checks as an inbound run
// (a table held by another program refuses it, and nothing changes), removes the tables that
// run created where there were none, and takes that set away as part of the same step: undoing
// again goes one run further back. The folder is put in order first (RecoverWorkingFolder).
// Nothing when there is no such set. A set whose tables are not the bytes its description noted
// (size and checksum) is refused (Danada), and nothing changes. SOLUC is never touched.
std::optional<Deshecho> Deshacer(const std::filesystem::path& carpeta, Env& env,
                                 std::size_t numero = 1);

}  // namespace puentia::tables
