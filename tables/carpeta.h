// The timetabler's working folder: where it is, the names of every file this program keeps in it,
// and the checks of the folder and of the document a command is given.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/env.h"

namespace puentia::tables {

// The names this program gives its own entries in the working folder. Everything else there is
// the timetabler's.
//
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

// The name of the machine's working-folder preset (Env::MachineSetting), which IT sets for every
// user of the machine (the installer's CARPETA_TRABAJO).
inline constexpr const char* kPreferenciaMaquinaCarpeta = "CarpetaTrabajo";

// The folder the timetabler works in: the machine's preset when IT set one; else "C:\KTEMP" on
// Windows, and elsewhere drive_c/KTEMP in the Wine prefix (WINEPREFIX, else ~/.wine), each name
// matched without regard to case. Not checked.
std::filesystem::path DefaultWorkingFolder(Env& env);

// `folder` / `name` in the spelling that exists there, matched without regard to case (a Windows
// program under Wine may have created it in any case), else as given. Not checked.
std::filesystem::path EntryIgnoringCase(Env& env, const std::filesystem::path& folder,
                                        std::string_view name);

// Throws puentia::Error when `folder` is not an existing folder, or when that cannot be told
// (with the system's cause). Never creates it.
void RequireWorkingFolder(Env& env, const std::filesystem::path& folder);

// What both front ends answer, word for word, when they have no document to give a command.
inline constexpr std::string_view kNoExisteArchivo = "No existe archivo";

// True when `documento` is not empty and names a regular file (a link to one counts). A front end
// asks before it runs a command; a document that vanishes afterwards fails the command's loading.
bool DocumentExists(Env& env, const std::filesystem::path& documento);

// The file of `table` ("PROFT") in `folder`: an existing "PROFT.DBF" matched without regard to
// case, else folder / "PROFT.DBF".
std::filesystem::path TableFile(Env& env, const std::filesystem::path& folder,
                                std::string_view table);

// The same for many tables of one folder, which is looked at once, when this is made: each call
// gives what TableFile would have given then.
class TableFiles {
 public:
  TableFiles(Env& env, const std::filesystem::path& folder);
  std::filesystem::path operator()(std::string_view table) const;

 private:
  std::filesystem::path folder_;
  std::vector<std::string> names_;  // the folder's entries; none when it could not be read
};

}  // namespace puentia::tables
