// The one owner of the names of the working folder's entries: the timetabler's tables as this
// program writes them, and every file and folder of its own there (private folders of a run, their
// journal and descriptions, kept sets, the lock, the log). Everything else in the folder is the
// timetabler's. Temporary files of a whole-file replacement are named by ReplacingFile
// (TemporaryPrefix, base/env.h), the same way in any folder.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace puentia::tables {

// The file of the table `table` ("PROFT"): "PROFT.DBF". The working folder may spell an existing
// one in any case (TableFile finds it).
std::string TableFileName(std::string_view table);

// Private folders of a run: kPrefijoPrivado followed by six characters of the system's choice.
inline constexpr std::string_view kPrefijoPrivado = ".puentia-";
// In a private folder: the file a run holds locked for as long as it is alive, made before
// anything else in the folder.
inline constexpr std::string_view kArchivoVivo = ".vivo";
// In a private folder: the journal of a replacement under way.
inline constexpr std::string_view kArchivoDiario = "DIARIO";
// In a private folder or a kept set: the description of the tables it keeps.
inline constexpr std::string_view kArchivoDescripcion = "DESCRIPCION";
// In a private folder or a kept set: an old table set aside is named "anterior-" + its file name.
inline constexpr std::string_view kPrefijoApartada = "anterior-";
// In a private folder: a kept set an undo takes away is named "conjunto-" + its folder's name.
inline constexpr std::string_view kPrefijoConsumido = "conjunto-";
// The kept sets of tables that earlier inbound runs replaced, hidden folders of the working
// folder: kCarpetaAnterior + "-" + a number of six digits, the newest the highest. A set kept by
// an earlier version of this program is kCarpetaAnterior itself, older than any numbered one.
inline constexpr std::string_view kCarpetaAnterior = ".puentia-anterior";
// The note of where the tables in force came from and since when (tables/vigencia.h), beside them;
// in a kept set, kPrefijoApartada + this name, for the tables the set keeps.
inline constexpr std::string_view kArchivoOrigen = ".puentia.origen";
// In a private folder: the note of the new tables, until they take their place.
inline constexpr std::string_view kArchivoOrigenNuevo = "ORIGEN";
// The empty file whose lock the runs of this program take turns by (tables/turno.h): made by the
// first run that changes the folder, and left there for good, since a lock file that goes away
// could be locked by two runs at once.
inline constexpr std::string_view kArchivoTurno = ".puentia.turno";
// The run log, and its older half once it has grown past its ceiling.
inline constexpr std::string_view kRegistro = "puentia.log";
inline constexpr std::string_view kRegistroAnterior = "puentia.log.1";
// The whole summary of the window's last run whose summary was too long for its box.
inline constexpr std::string_view kResumenCompleto = "puentia-resumen.txt";

// How many kept sets a working folder holds at most: the newest ones.
inline constexpr std::size_t kConjuntosGuardados = 5;

// The number of the kept set a working-folder entry named `name` would be: 0 for the set of an
// earlier version (kCarpetaAnterior), N for kCarpetaAnterior + "-" + N; nothing for any other
// name.
std::optional<std::size_t> KeptSetNumber(std::string_view name);
// The folder name of kept set number `number` (at least 1).
std::string KeptSetName(std::size_t number);

// Where an old file `name` (a table, or kArchivoOrigen) waits in a private folder or kept set.
std::string SetAsideName(std::string_view name);
// Where the kept set `set` (its folder's name) waits in a private folder once an undo used it up.
std::string ConsumedSetName(std::string_view set);

}  // namespace puentia::tables
