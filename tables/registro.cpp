// The run log of a working folder: one line per run.
//
// Each run adds its line in one write at the end of the file, opened for appending only: the
// system puts each such write whole at the end, so that runs at the same moment neither lose nor
// cut each other's lines. Past its ceiling the log becomes its older half in one rename, by the
// one run that holds it locked; a run still holding the file then adds its line to that half.
#include "tables/registro.h"

#include <string>
#include <string_view>

#include "base/env.h"
#include "tables/carpeta.h"

namespace puentia::tables {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSeparador = " | ";

// One field of a line: its line breaks and separators would split the line.
std::string Campo(std::string_view texto) {
  std::string campo;
  campo.reserve(texto.size());
  for (char c : texto) campo += (c == '\n' || c == '\r' || c == '\t' || c == '|') ? ' ' : c;
  while (!campo.empty() && campo.back() == ' ') campo.pop_back();
  return campo;
}

std::string TwoDigits(int n) {
  return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

// Whether the file at `registro` now, which `own` holds locked, is past the ceiling: another run
// may have started a new log since this one opened the old. Where the lock keeps even readers
// out (Windows), a file that cannot be opened for being held is the one held.
bool PastCeiling(Env& env, const fs::path& registro, File& own) {
  std::unique_ptr<File> file;
  std::uint64_t size = 0;
  const Status opened = env.Open(registro, OpenMode::kRead, file);
  if (opened.cause() == Cause::kInUse) {
    if (!own.Size(size).ok()) return false;
  } else if (!opened.ok() || !file->Size(size).ok()) {
    return false;
  }
  return size >= kTopeRegistro;
}

bool Escribir(const fs::path& carpeta, const Anotacion& anotacion, Env& env) {
  std::string linea = DateTimeNow(env);
  for (const std::string& campo :
       {anotacion.orden,
        anotacion.documento.empty() ? std::string("-") : NameOfPath(anotacion.documento),
        std::string(anotacion.correcta ? "correcta" : "fallida"), anotacion.cuentas,
        anotacion.problema}) {
    linea += std::string(kSeparador) + Campo(campo);
  }
  linea += "\n";

  const fs::path registro = ExistingSpelling(env, carpeta, kRegistro);
  std::unique_ptr<File> file;
  if (!env.Open(registro, OpenMode::kAppend, file).ok()) return false;
  std::uint64_t size = 0;
  if (file->Size(size).ok() && size + linea.size() > kTopeRegistro && file->TryLock(true).ok() &&
      PastCeiling(env, registro, *file)) {
    // This run starts a new log; the old one, whole lines only, is the older half.
    if (env.Replace(registro, carpeta / PathOfName(kRegistroAnterior)).ok()) {
      file->Close();
      file.reset();
      if (!env.Open(registro, OpenMode::kAppend, file).ok()) return false;
    }
  }
  Status s = file->Append(linea);
  const Status closed = file->Close();
  return s.ok() && closed.ok();
}

}  // namespace

std::string DateTimeNow(Env& env) {
  const Env::DateTime t = env.Now();
  return std::to_string(t.date.year) + "-" + TwoDigits(t.date.month) + "-" + TwoDigits(t.date.day) +
         " " + TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

bool Anotar(const fs::path& carpeta, const Anotacion& anotacion, Env& env) noexcept {
  try {
    return Escribir(carpeta, anotacion, env);
  } catch (...) {
    return false;
  }
}

std::string NoAnotado(const fs::path& carpeta) {
  return "Aviso: no se pudo anotar esta ejecución en el registro " +
         PathText(carpeta / PathOfName(kRegistro)) +
         " (compruebe que se puede escribir en él); la orden ha terminado como se dice.";
}

}  // namespace puentia::tables
