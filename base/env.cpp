// The platform-independent part of the platform layer: causes in words, and names matched
// without regard to case.
#include "base/env.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>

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

Status WriteWholeFile(Env& env, const std::filesystem::path& file, OpenMode mode,
                      std::string_view bytes, bool durable) {
  std::unique_ptr<File> out;
  Status s = env.Open(file, mode, out);
  if (!s.ok()) return s;
  s = out->WriteAll({bytes});
  if (s.ok() && durable) s = out->Flush();
  const Status closed = out->Close();
  return s.ok() ? closed : s;
}

namespace {

std::filesystem::path FolderOf(const std::filesystem::path& file) {
  return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

}  // namespace

std::string TemporaryPrefix(const std::filesystem::path& target) {
  std::string prefix = ".";
  prefix += NameOfPath(target.filename());
  prefix += ".tmp";
  return prefix;
}

ReplacingFile::ReplacingFile(Env& env, std::filesystem::path target)
    : env_(env), target_(std::move(target)) {}

ReplacingFile::~ReplacingFile() {
  if (file_) file_->Close();
  if (!temporary_.empty() && !committed_) env_.Remove(temporary_);
}

Status ReplacingFile::Open() {
  RemoveLeftovers();
  const std::string prefix = TemporaryPrefix(target_);
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    // Named before the file is made: once it exists, the destructor must know it whatever fails.
    temporary_ = FolderOf(target_) / PathOfName(prefix + std::to_string(counter++) + "-" +
                                                std::to_string(random() % 1000000));
    Status s = env_.Open(temporary_, OpenMode::kCreateNew, file_);
    // Held while it is written, so that another write of the same target leaves it alone.
    if (s.ok()) s = file_->TryLock(true);
    if (s.ok()) return s;
    if (file_) {
      file_.reset();
      env_.Remove(temporary_);
    }
    temporary_.clear();
    if (s.cause() != Cause::kExists || attempt == 100) return s;
  }
}

Status ReplacingFile::Write(std::string_view bytes) {
  return file_->WriteAll({bytes});
}

Status ReplacingFile::Append(std::string_view bytes) {
  return file_->Append(bytes);
}

Status ReplacingFile::Commit() {
  if (Status s = file_->Flush(); !s.ok()) return s;
  const Status closed = file_->Close();
  file_.reset();
  if (!closed.ok()) return closed;
  if (Status s = env_.Replace(temporary_, target_); !s.ok()) return s;
  committed_ = true;
  // The replacement itself lasts once the folder is on disk; failing here loses nothing written.
  env_.FlushFolder(FolderOf(target_));
  return Status();
}

void ReplacingFile::RemoveLeftovers() {
  const std::string prefix = TemporaryPrefix(target_);
  std::vector<std::string> names;
  if (!env_.List(FolderOf(target_), names).ok()) return;
  for (const std::string& name : names) {
    if (!name.starts_with(prefix)) continue;
    const std::filesystem::path leftover = FolderOf(target_) / PathOfName(name);
    std::unique_ptr<File> held;
    if (env_.Open(leftover, OpenMode::kReadWrite, held).ok() && held->TryLock(true).ok()) {
      held->Close();
      env_.Remove(leftover);
    }
  }
}

Status ReplaceWholeFile(Env& env, const std::filesystem::path& file, std::string_view bytes) {
  ReplacingFile out(env, file);
  Status s = out.Open();
  if (s.ok()) s = out.Write(bytes);
  if (s.ok()) s = out.Commit();
  return s;
}

Status ReadWholeFile(Env& env, const std::filesystem::path& file, std::size_t ceiling,
                     std::string& out) {
  std::unique_ptr<File> in;
  if (Status s = env.Open(file, OpenMode::kRead, in); !s.ok()) return s;
  return in->ReadAll(ceiling, out);
}

Status File::ReadAll(std::size_t ceiling, std::string& out) {
  std::uint64_t size = 0;
  if (Status s = Size(size); !s.ok()) return s;
  if (size > ceiling) return Cause::kTooLarge;
  // One byte more than the ceiling tells a file that grew past it while being read.
  const std::size_t want = ceiling == SIZE_MAX ? ceiling : ceiling + 1;
  std::string chunk;
  out.clear();
  for (;;) {
    // The whole file at first; after it, only what a file that grows meanwhile adds: a buffer of
    // the file's size again would be made (and its pages touched) only to learn that nothing is
    // left.
    const std::size_t step = std::min<std::size_t>(
        want - out.size(),
        out.empty() ? std::max<std::size_t>(static_cast<std::size_t>(size), 1 << 16) : 1 << 16);
    if (step == 0) break;
    if (Status s = ReadAt(out.size(), step, chunk); !s.ok()) return s;
    if (chunk.empty()) break;
    // The first read is usually the whole file: taken as it is, not copied.
    if (out.empty()) {
      out.swap(chunk);
    } else {
      out += chunk;
    }
    if (out.size() > ceiling) return Cause::kTooLarge;
  }
  return Status::Ok();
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
