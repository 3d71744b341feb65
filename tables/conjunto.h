// The kept sets' private parts, shared by the commit that makes one, the recovery that finishes
// one, and the undo that uses one up: their names, their description, and how one joins the
// others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/env.h"
#include "tables/deshacer.h"

namespace puentia::tables::conjunto {

// A name with no folder in it: a damaged journal or description must not reach outside the
// working folder.
bool PlainName(std::string_view name);

// `text` with its ASCII letters in upper case, as the catalogue names tables.
std::string UpperAscii(std::string text);

// What a kept set holds: when, from which document, and each table the run wrote, with whether
// there was one before (whose old file waits as kPrefijoApartada + its name), its size and
// checksum, and its records.
struct Descripcion {
  struct Tabla {
    std::string nombre;
    bool habia = false;
    std::optional<FileSum> suma;           // noted from the second version of the description
    std::optional<std::size_t> registros;  // the same
  };
  std::string fecha;      // when the run replaced them
  std::string documento;  // that run's document, as NameOfPath gives it; empty for an undo
  std::vector<Tabla> tablas;
  // From the third version: when the tables left force (the new ones' note's time), and whether
  // an undo set them aside.
  std::optional<std::int64_t> hasta;
  bool por_deshacer = false;

  std::string Write() const;
  // Nothing when the text is not a whole description.
  static std::optional<Descripcion> Read(std::string_view text);
};

// Reads the description of the folder `folder`; nothing when there is none or it is not whole.
// The status is a failure only when it could not be looked at or read.
Status ReadDescription(Env& env, const std::filesystem::path& folder,
                       std::optional<Descripcion>& out);

// The size and checksum of `bytes`.
FileSum SumOfBytes(std::string_view bytes);
// The size and checksum of an open file, and the records its dBase header declares.
Status SumOf(File& file, FileSum& sum, std::optional<std::size_t>& records);

// Forgets the oldest of the kept sets `sets` (number and folder name, in any order) beyond
// kConjuntosGuardados. A failure leaves a set, or what is left of one, for the next time.
void Trim(Env& env, const std::filesystem::path& working,
          std::vector<std::pair<std::size_t, std::string>> sets);

// Makes `folder`, a private folder whose replacement stood and whose description is whole, the
// newest kept set of `working`, then drops the oldest beyond kConjuntosGuardados. A failure of
// the move itself is given back (the folder then stays, and the next run's recovery tries
// again); kNotFound means another run moved it first. `moved_to`, when given, gets where the
// folder is once moved (it is left as it was otherwise), also when only the working folder's
// flush after the move failed.
Status Promote(Env& env, const std::filesystem::path& working, const std::filesystem::path& folder,
               std::filesystem::path* moved_to = nullptr);

}  // namespace puentia::tables::conjunto
