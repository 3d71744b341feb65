#include <system_error>

#include "base/env.h"
#include "tables/carpeta.h"

namespace puentia::tables {

namespace fs = std::filesystem;

fs::path DefaultWorkingFolder(Env& env) {
  // IT's preset for every user of the machine, which the window puts before a user's own choice.
  if (auto preset = env.MachineSetting(kPreferenciaMaquinaCarpeta)) return PathOfName(*preset);
#ifdef _WIN32
  return fs::path("C:\\KTEMP");
#else
  // The folder a Windows timetabler run under Wine sees as C:\KTEMP. Wine keeps the spelling a
  // program used, so the names may exist in any case.
  const fs::path prefix = env.Variable("WINEPREFIX").value_or(env.HomeFolder() / ".wine");
  return ExistingSpelling(env, ExistingSpelling(env, prefix, "drive_c"), "KTEMP");
#endif
}

fs::path EntryIgnoringCase(Env& env, const fs::path& folder, std::string_view name) {
  return ExistingSpelling(env, folder, name);
}

void RequireWorkingFolder(Env& env, const fs::path& folder) {
  EntryType type = EntryType::kMissing;
  if (const Status s = env.TypeOf(folder, Links::kFollow, type); !s.ok()) {
    throw ErrorFrom("No se pudo consultar la carpeta de trabajo " + PathText(folder), s);
  }
  switch (type) {
    case EntryType::kFolder:
      return;
    case EntryType::kMissing:
      throw Error(ErrorKind::NoExiste, "No existe la carpeta de trabajo " + PathText(folder));
    default:
      throw Error(ErrorKind::NoExiste,
                  "La carpeta de trabajo " + PathText(folder) + " no es una carpeta");
  }
}

bool DocumentExists(Env& env, const fs::path& documento) {
  EntryType type = EntryType::kMissing;
  // A document that cannot be looked at is not there for the front ends; loading it would say
  // why.
  return !documento.empty() && env.TypeOf(documento, Links::kFollow, type).ok() &&
         type == EntryType::kFile;
}

fs::path TableFile(Env& env, const fs::path& folder, std::string_view table) {
  return ExistingSpelling(env, folder, TableFileName(table));
}

TableFiles::TableFiles(Env& env, const fs::path& folder) : folder_(folder) {
  if (!env.List(folder, names_).ok()) names_.clear();
}

fs::path TableFiles::operator()(std::string_view table) const {
  const std::string name = TableFileName(table);
  const auto found = MatchesIgnoringCase(names_, name);
  return folder_ / PathOfName(found.empty() ? name : found.front());
}

}  // namespace puentia::tables
