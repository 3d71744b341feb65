#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "tables/files.h"
#include "tables/tables.h"

namespace puentia::tables {

namespace fs = std::filesystem;

namespace {

std::string TableText(std::string_view table) {
  return NameText(table);
}

std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

Staging::Staging(const fs::path& working_folder) : working_(working_folder) {
  RequireWorkingFolder(working_);
  // Hidden, and inside the working folder so that committing is a rename on one file system.
  std::string pattern = (working_ / ".puentia-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw Error("No se pudo crear la carpeta provisional dentro de la carpeta de trabajo " +
                PathText(working_) + ": " + SystemText(errno) + ".");
  }
  folder_ = pattern;
}

Staging::~Staging() {
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

Table Staging::Recreate(std::string_view table, const std::vector<FieldDef>& fields) {
  if (committed_) {
    throw Error("No se puede volver a crear la tabla " + TableText(table) +
                ": las tablas ya se han confirmado.");
  }
  const std::string name(table);
  if (std::find(tables_.begin(), tables_.end(), name) == tables_.end()) tables_.push_back(name);
  return Table::Create(folder_ / (name + ".DBF"), fields, Access::Shared);
}

const fs::path& Staging::Folder() const {
  return folder_;
}

void Staging::Commit() {
  if (committed_) return;

  // First make sure every replacement can happen, holding what we check, so that a refusal
  // leaves the working folder exactly as it was.
  if (::access(working_.c_str(), W_OK) != 0) {
    throw Error("No se puede escribir en la carpeta de trabajo " + PathText(working_) + ": " +
                SystemText(errno) + "; no se ha cambiado ninguna tabla.");
  }
  // The folder is read once; the names are kept up to date below as the tables replace each other.
  std::vector<std::string> names = EntryNames(working_);
  std::vector<FileHandle> held;
  std::vector<std::size_t> new_tables;  // their places in `held`, one per table
  for (const std::string& table : tables_) {
    const fs::path staged = folder_ / (table + ".DBF");
    FileHandle own(::open(staged.c_str(), O_RDONLY | O_CLOEXEC));
    if (!own.valid()) {
      throw Error("Falta la tabla nueva " + TableText(table) + " (" + PathText(staged) +
                  "): " + SystemText(errno) + "; no se ha cambiado ninguna tabla.");
    }
    if (TryLock(own.get(), true) != 0) {
      throw Error("La tabla nueva " + TableText(table) +
                  " sigue abierta y no se puede guardar; no se ha cambiado ninguna tabla.");
    }
    new_tables.push_back(held.size());
    held.push_back(std::move(own));

    const auto existing = MatchesIgnoringCase(names, table + ".DBF");
    if (existing.empty()) continue;
    const fs::path target = working_ / existing.front();
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(target, ec);
    if (!fs::exists(status)) continue;
    if (!fs::is_regular_file(status)) {
      throw Error(PathText(target) +
                  " no es un archivo de tabla y no se puede sustituir; no se "
                  "ha cambiado ninguna tabla.");
    }
    FileHandle current(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
    if (!current.valid()) {
      throw Error("No se pudo abrir la tabla " + TableText(table) + " (" + PathText(target) +
                  "): " + SystemText(errno) + "; no se ha cambiado ninguna tabla.");
    }
    if (TryLock(current.get(), true) != 0) {
      throw Error("La tabla " + TableText(table) + " (" + PathText(target) +
                  ") está en uso por otro programa; no se ha cambiado ninguna tabla.");
    }
    held.push_back(std::move(current));
  }

  // A new table must be whole on disk before it replaces a working one: after a crash the
  // timetabler finds either the old table or the new one, never a short file. The tables were
  // written without waiting for the disk, so it writes them out all together here.
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    if (const int error = FlushToDisk(held[new_tables[i]].get()); error != 0) {
      throw Error("No se pudo guardar en el disco la tabla nueva " + TableText(tables_[i]) + ": " +
                  SystemText(error) + "; no se ha cambiado ninguna tabla.");
    }
  }

  for (const std::string& table : tables_) {
    // A stale index would make the timetabler see records that are gone; failing to remove
    // one is not fatal, the table is still right.
    for (const std::string& index : MatchesIgnoringCase(names, table + ".MDX")) {
      std::error_code ignored;
      if (fs::remove(working_ / index, ignored)) std::erase(names, index);
    }
    const auto existing = MatchesIgnoringCase(names, table + ".DBF");
    const std::string target_name =
        existing.empty() ? UpperAscii(table) + ".DBF" : existing.front();
    const fs::path target = working_ / target_name;
    std::error_code ec;
    fs::rename(folder_ / (table + ".DBF"), target, ec);
    if (ec) {
      throw Error("No se pudo sustituir la tabla " + TableText(table) + " (" + PathText(target) +
                  "): " + SystemText(ec.value()) + ".");
    }
    if (existing.empty()) names.push_back(target_name);
  }
  committed_ = true;
  // The renames reach the disk with the folder. The tables are in place by now: a failure to
  // flush the folder cannot be undone, so it is not reported.
  if (FileHandle folder(::open(working_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      folder.valid()) {
    FlushToDisk(folder.get());
  }
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

}  // namespace puentia::tables
