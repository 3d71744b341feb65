// The run log of a working folder: one line per run, the oldest lines dropped past a ceiling.
//
// The log is rewritten whole into a side file that then takes its place, so that a run killed
// while writing leaves the old log or the new one, never half a line.
#include <string>
#include <string_view>

#include "base/env.h"
#include "tables/tables.h"

namespace puentia::tables {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSeparador = " | ";
constexpr std::string_view kNuevo = ".puentia-registro";

// One field of a line: its line breaks and separators would split the line.
std::string Campo(std::string_view texto) {
  std::string campo;
  campo.reserve(texto.size());
  for (char c : texto) campo += (c == '\n' || c == '\r' || c == '\t' || c == '|') ? ' ' : c;
  while (!campo.empty() && campo.back() == ' ') campo.pop_back();
  return campo;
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
  std::string texto;
  if (env.TypeOf(registro, Links::kFollow) == EntryType::kFile) {
    std::unique_ptr<File> file;
    std::uint64_t size = 0;
    Status s = env.Open(registro, OpenMode::kRead, file);
    if (s.ok()) s = file->Size(size);
    // Only the end can stay: the lines before it would be dropped anyway.
    const std::uint64_t desde = size > kTopeRegistro ? size - kTopeRegistro : 0;
    if (s.ok()) s = file->ReadAt(desde, static_cast<std::size_t>(size - desde), texto);
    if (!s.ok()) return false;
  }
  if (!texto.empty() && texto.back() != '\n') texto += '\n';
  texto += linea;
  if (texto.size() >= kTopeRegistro) {
    // The oldest whole lines go, until the log is under its ceiling again.
    const std::size_t corte = texto.find('\n', texto.size() - kTopeRegistro + 1);
    texto.erase(0, corte == std::string::npos ? texto.size() - linea.size() : corte + 1);
  }

  const fs::path nuevo = carpeta / PathOfName(kNuevo);
  Status s = WriteWholeFile(env, nuevo, OpenMode::kCreate, texto, /*durable=*/true);
  if (s.ok()) s = env.Replace(nuevo, registro);
  if (!s.ok()) env.Remove(nuevo);
  return s.ok();
}

}  // namespace

bool Anotar(const fs::path& carpeta, const Anotacion& anotacion, Env& env) noexcept {
  try {
    return Escribir(carpeta, anotacion, env);
  } catch (...) {
    return false;
  }
}

}  // namespace puentia::tables
