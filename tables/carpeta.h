// The timetabler's working folder: where it is, where its tables are, and the checks of the folder
// and of the document a command is given. The names of the files in it are tables/nombres.h's.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/env.h"
#include "tables/nombres.h"  // IWYU pragma: export

namespace puentia::tables {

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
