#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "tables/files.h"
#include "tables/tables.h"

namespace puentia::tables {

namespace fs = std::filesystem;

namespace {

#ifndef _WIN32
fs::path HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
    return user->pw_dir;
  }
  return "/";
}
#endif

}  // namespace

fs::path DefaultWorkingFolder() {
#ifdef _WIN32
  return fs::path("C:\\KTEMP");
#else
  // The folder a Windows timetabler run under Wine sees as C:\KTEMP. Wine keeps the spelling a
  // program used, so the names may exist in any case.
  fs::path prefix;
  if (const char* wine = std::getenv("WINEPREFIX"); wine != nullptr && *wine != '\0') {
    prefix = wine;
  } else {
    prefix = HomeFolder() / ".wine";
  }
  return ExistingSpelling(ExistingSpelling(prefix, "drive_c"), "KTEMP");
#endif
}

fs::path EntryIgnoringCase(const fs::path& folder, std::string_view name) {
  return ExistingSpelling(folder, name);
}

void RequireWorkingFolder(const fs::path& folder) {
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (fs::is_directory(status)) return;
  if (fs::exists(status)) {
    throw Error("La carpeta de trabajo " + PathText(folder) + " no es una carpeta.");
  }
  throw Error("No existe la carpeta de trabajo " + PathText(folder) + ".");
}

bool DocumentExists(const fs::path& documento) {
  std::error_code ec;
  return !documento.empty() && fs::is_regular_file(documento, ec);
}

fs::path TableFile(const fs::path& folder, std::string_view table) {
  return ExistingSpelling(folder, std::string(table) + ".DBF");
}

}  // namespace puentia::tables
