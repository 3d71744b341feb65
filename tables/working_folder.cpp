#include <system_error>

#include "base/env.h"
#include "tables/tables.h"

namespace puentia::tables {

namespace fs = std::filesystem;

fs::path DefaultWorkingFolder() {
#ifdef _WIN32
  return fs::path("C:\\KTEMP");
#else
  // The folder a Windows timetabler run under Wine sees as C:\KTEMP. Wine keeps the spelling a
  // program used, so the names may exist in any case.
  Env& env = Env::Default();
  const fs::path prefix = env.Variable("WINEPREFIX").value_or(env.HomeFolder() / ".wine");
  return ExistingSpelling(env, ExistingSpelling(env, prefix, "drive_c"), "KTEMP");
#endif
}

fs::path EntryIgnoringCase(const fs::path& folder, std::string_view name) {
  return ExistingSpelling(Env::Default(), folder, name);
}

void RequireWorkingFolder(const fs::path& folder) {
  switch (Env::Default().TypeOf(folder, Links::kFollow)) {
    case EntryType::kFolder:
      return;
    case EntryType::kMissing:
      throw Error(ErrorKind::NoExiste, "No existe la carpeta de trabajo " + PathText(folder));
    default:
      throw Error(ErrorKind::NoExiste,
                  "La carpeta de trabajo " + PathText(folder) + " no es una carpeta");
  }
}

bool DocumentExists(const fs::path& documento) {
  return !documento.empty() && Env::Default().TypeOf(documento, Links::kFollow) == EntryType::kFile;
}

fs::path TableFile(const fs::path& folder, std::string_view table) {
  return ExistingSpelling(Env::Default(), folder, std::string(table) + ".DBF");
}

}  // namespace puentia::tables
