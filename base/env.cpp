// The platform-independent part of the platform layer: causes in words, and names matched
// without regard to case.
#include "base/env.h"

#include <algorithm>

namespace puentia {

std::string Status::Text() const {
  switch (cause_) {
    case Cause::kOk:
      return "sin error";
    case Cause::kNotFound:
      return "no existe el archivo o la carpeta";
    case Cause::kNotAFolder:
      return "una parte de la ruta no es una carpeta";
    case Cause::kIsAFolder:
      return "es una carpeta, no un archivo";
    case Cause::kNotRegular:
      return "no es un archivo normal";
    case Cause::kDenied:
      return "permiso denegado";
    case Cause::kReadOnly:
      return "el disco es de solo lectura";
    case Cause::kNoSpace:
      return "no queda espacio en el disco";
    case Cause::kQuota:
      return "se ha agotado la cuota de disco";
    case Cause::kTooLarge:
      return detail_.empty() ? "el archivo es demasiado grande" : detail_;
    case Cause::kInUse:
      return "está en uso por otro programa";
    case Cause::kExists:
      return "ya existe";
    case Cause::kIo:
      return "error de entrada/salida del disco";
    case Cause::kOther:
      break;
  }
  return detail_.empty() ? std::string("error del sistema") : detail_;
}

ErrorKind Status::Kind() const {
  switch (cause_) {
    case Cause::kNotFound:
    case Cause::kNotAFolder:
      return ErrorKind::NoExiste;
    case Cause::kInUse:
      return ErrorKind::EnUso;
    case Cause::kTooLarge:
      return ErrorKind::DemasiadoGrande;
    default:
      return ErrorKind::Sistema;
  }
}

Error ErrorFrom(std::string_view what, const Status& status) {
  return Error(status.Kind(), std::string(what) + ": " + status.Text());
}

// Through UTF-8 on every system: on Windows it is how the wide names are held as text, and on
// POSIX a path's bytes pass through it unchanged.
std::filesystem::path PathOfName(std::string_view name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string NameOfPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::vector<std::string> MatchesIgnoringCase(const std::vector<std::string>& names,
                                             std::string_view name) {
  std::vector<std::string> found;
  for (const std::string& entry : names) {
    if (EqualsIgnoreCase1252(entry, name)) found.push_back(entry);
  }
  // Folder order is arbitrary; the exact spelling wins, then a fixed order.
  std::sort(found.begin(), found.end(), [name](const std::string& a, const std::string& b) {
    const bool a_exact = a == name;
    const bool b_exact = b == name;
    if (a_exact != b_exact) return a_exact;
    return a < b;
  });
  return found;
}

std::filesystem::path ExistingSpelling(Env& env, const std::filesystem::path& folder,
                                       std::string_view name) {
  std::vector<std::string> names;
  if (env.List(folder, names).ok()) {
    const auto found = MatchesIgnoringCase(names, name);
    if (!found.empty()) return folder / PathOfName(found.front());
  }
  return folder / PathOfName(name);
}

}  // namespace puentia
