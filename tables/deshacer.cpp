// The kept sets of a working folder, and undoing the runs that made them.
#include "tables/deshacer.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "tables/carpeta.h"
#include "tables/catalogo.h"
#include "tables/conjunto.h"
#include "tables/staging.h"

namespace puentia::tables {

namespace fs = std::filesystem;

namespace {

// A table's name without its extension, as the catalogue names it ("PROFT").
std::string TableName(const std::string& file) {
  std::string table = file;
  if (const std::size_t dot = table.rfind('.'); dot != std::string::npos) table.resize(dot);
  return conjunto::UpperAscii(table);
}

// The latest time one of `files` was written; nothing when none is there.
std::optional<std::int64_t> LatestWrite(Env& env, const std::vector<fs::path>& files) {
  std::optional<std::int64_t> latest;
  for (const fs::path& file : files) {
    EntryType type = EntryType::kMissing;
    if (Status s = env.TypeOf(file, Links::kFollow, type); !s.ok()) {
      throw ErrorFrom("No se pudo consultar " + PathText(file), s);
    }
    if (type != EntryType::kFile) continue;
    std::int64_t when = 0;
    if (Status s = env.ModifiedTime(file, when); !s.ok()) {
      throw ErrorFrom("No se pudo saber cuándo se escribió " + PathText(file), s);
    }
    if (!latest || when > *latest) latest = when;
  }
  return latest;
}

// Reads the note of origin `file`; a failure to read it is that failure.
void ReadNote(Env& env, const fs::path& file, std::optional<Origen>& note,
              std::optional<std::int64_t>& written) {
  if (Status s = ReadOrigen(env, file, note, written); !s.ok()) {
    throw ErrorFrom("No se pudo leer el origen de las tablas " + PathText(file), s);
  }
}

// When the tables came into force this last time: their note's time, or the latest time one of
// them was written when that is later, since then they are not the tables the note was written
// with. Nothing when neither tells.
std::optional<std::int64_t> InForceSince(std::optional<std::int64_t> note,
                                         std::optional<std::int64_t> tables) {
  if (note && tables) return std::max(*note, *tables);
  return note ? note : tables;
}

// The kept sets with their descriptions, newest first; those with a damaged description are
// left out.
std::vector<std::pair<Conjunto, conjunto::Descripcion>> Sets(const fs::path& carpeta, Env& env) {
  std::vector<std::string> names;
  if (Status s = env.List(carpeta, names); !s.ok()) {
    throw ErrorFrom("No se pudo leer la carpeta de trabajo " + PathText(carpeta), s);
  }
  std::vector<std::pair<std::size_t, std::string>> numbered;
  for (const std::string& name : names) {
    if (const auto n = KeptSetNumber(name)) numbered.emplace_back(*n, name);
  }
  std::sort(numbered.begin(), numbered.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::pair<Conjunto, conjunto::Descripcion>> sets;
  for (const auto& [n, name] : numbered) {
    const fs::path folder = carpeta / PathOfName(name);
    EntryType type = EntryType::kMissing;
    if (Status s = env.TypeOf(folder, Links::kKeep, type); !s.ok()) {
      throw ErrorFrom("No se pudo consultar el juego de tablas guardado " + PathText(folder), s);
    }
    if (type != EntryType::kFolder) continue;
    std::optional<conjunto::Descripcion> description;
    if (Status s = conjunto::ReadDescription(env, folder, description); !s.ok()) {
      throw ErrorFrom(
          "No se pudo leer la descripción del juego de tablas guardado " + PathText(folder), s);
    }
    Conjunto set;
    set.numero = sets.size() + 1;
    set.carpeta = folder;
    if (!description) {
      // Listed in its place, so that no undo takes an older set for it.
      set.danado = true;
      sets.emplace_back(std::move(set), conjunto::Descripcion{});
      continue;
    }
    set.fecha = description->fecha;
    set.sustituidas_por = PathOfName(description->documento);
    set.por_deshacer = description->por_deshacer;
    std::vector<fs::path> files;
    for (const auto& t : description->tablas) {
      set.tablas.push_back({t.nombre, t.habia, t.registros});
      if (t.habia) files.push_back(folder / PathOfName(SetAsideName(t.nombre)));
    }
    std::optional<Origen> note;
    std::optional<std::int64_t> written;
    ReadNote(env, folder / PathOfName(SetAsideName(kArchivoOrigen)), note, written);
    if (note) {
      set.exportada = note->fecha;
      set.documento = PathOfName(note->documento);
      set.vigencia = note->anteriores;
    }
    const auto since = InForceSince(written, LatestWrite(env, files));
    if (since && description->hasta && *since < *description->hasta) {
      set.vigencia.push_back({*since, *description->hasta});
    }
    sets.emplace_back(std::move(set), std::move(*description));
  }
  return sets;
}

}  // namespace

fs::path Conjunto::Archivo(std::string_view tabla) const {
  for (const Tabla& t : tablas) {
    if (t.habia && TableName(t.nombre) == conjunto::UpperAscii(std::string(tabla))) {
      return carpeta / PathOfName(SetAsideName(t.nombre));
    }
  }
  return {};
}

std::string Conjunto::QueTablas() const {
  if (!exportada.empty()) return "las de " + PathText(documento) + ", exportado el " + exportada;
  if (!sustituidas_por.empty()) {
    return "las anteriores a la exportación del " + fecha + " de " + PathText(sustituidas_por);
  }
  return "las anteriores al " + fecha;
}

std::string Conjunto::Linea() const {
  std::string linea = std::to_string(numero) + ". ";
  if (danado) {
    return linea + "Dañado: su descripción no se puede leer, y sus tablas no se pueden devolver (" +
           PathText(carpeta) + ")";
  }
  if (!exportada.empty()) {
    linea += "Tablas de " + PathText(documento) + ", exportado el " + exportada;
  } else if (!sustituidas_por.empty()) {
    // Kept without a note of the run that wrote them: named by the run that replaced them.
    linea += "Tablas anteriores a la exportación del " + fecha + " de " + PathText(sustituidas_por);
  } else {
    linea += "Tablas anteriores al " + fecha;
  }
  if (por_deshacer) linea += " (apartadas al deshacer el " + fecha + ")";
  linea += ":";
  bool alguna = false;
  for (const Tabla& t : tablas) {
    if (!t.habia) continue;
    linea += std::string(alguna ? ", " : " ") + TableName(t.nombre);
    if (t.registros) linea += " " + std::to_string(*t.registros);
    alguna = true;
  }
  if (!alguna) linea += " no había tablas";
  return linea;
}

std::vector<Conjunto> ConjuntosGuardados(const fs::path& carpeta, Env& env) {
  std::vector<Conjunto> conjuntos;
  for (auto& [set, description] : Sets(carpeta, env)) conjuntos.push_back(std::move(set));
  return conjuntos;
}

std::string FueraDeLosConjuntos(std::size_t numero, std::size_t hay) {
  return NingunaTablaCambiada(
      "No hay ningún juego de tablas guardado con el número " + std::to_string(numero) + ": " +
      (hay == 1
           ? std::string("solo hay 1, el número 1")
           : "hay " + std::to_string(hay) + ", del 1 (el más reciente) al " + std::to_string(hay)) +
      " (\"puentia-cli deshacer --lista\" los muestra)");
}

std::optional<Deshecho> Deshacer(const fs::path& carpeta, Env& env, std::size_t numero) {
  auto sets = Sets(carpeta, env);
  if (sets.empty()) return std::nullopt;
  if (numero == 0 || numero > sets.size()) {
    throw Error(ErrorKind::NoExiste, FueraDeLosConjuntos(numero, sets.size()));
  }
  const auto& [set, description] = sets[numero - 1];
  if (set.danado) {
    throw Error(ErrorKind::Danada,
                NingunaTablaCambiada(
                    "El juego de tablas guardado número " + std::to_string(numero) + " (" +
                    PathText(set.carpeta) +
                    ") está dañado: su descripción no se puede leer, y no se sabe qué tablas "
                    "guarda ni si están enteras, así que no se puede devolver. Los juegos más "
                    "antiguos se pueden devolver por su número (\"puentia-cli deshacer "
                    "--lista\" los muestra)"));
  }

  Deshecho deshecho;
  deshecho.conjunto = set;
  deshecho.fecha = set.fecha;
  deshecho.documento = set.sustituidas_por;
  deshecho.quedan = std::min(sets.size(), kConjuntosGuardados);
  Staging staging(carpeta, env);
  for (const auto& t : description.tablas) {
    const std::string table = TableName(t.nombre);
    if (t.habia) {
      const fs::path old = set.carpeta / PathOfName(SetAsideName(t.nombre));
      EntryType type = EntryType::kMissing;
      if (Status s = env.TypeOf(old, Links::kKeep, type); !s.ok()) {
        throw Error(s.Kind(), NingunaTablaCambiada("No se pudo consultar la tabla guardada " +
                                                   PathText(old) + ": " + s.Text()));
      }
      if (type != EntryType::kFile) {
        throw Error(ErrorKind::NoExiste,
                    NingunaTablaCambiada("Falta la tabla guardada " + PathText(old)));
      }
      staging.Restore(table, old, t.suma);
      deshecho.repuestas.push_back(table);
    } else {
      staging.Drop(table);
      deshecho.quitadas.push_back(table);
    }
  }
  // The tables put back take with them where they came from and every time they were in force,
  // so that a timetable made on them then is known to be made on them now. The tables they
  // replace are kept in turn: an undo can be undone.
  staging.KeepReplacedByUndo(Origen{set.exportada, NameOfPath(set.documento), set.vigencia});
  // The set is used up by the same step that puts its tables back.
  staging.Consume(set.carpeta);
  staging.Commit();
  return deshecho;
}

TablasDelHorario TablasDeUnHorario(const fs::path& carpeta, Env& env, std::int64_t guardado) {
  std::optional<Origen> note;
  std::optional<std::int64_t> written;
  ReadNote(env, carpeta / std::string(kArchivoOrigen), note, written);
  std::vector<fs::path> files;
  for (const TableDef& table : kTablasExportadas)
    files.push_back(TableFile(env, carpeta, table.name));
  const auto since = InForceSince(written, LatestWrite(env, files));
  TablasDelHorario tablas;
  // Stored after the tables came into force: made on them, as always.
  if (!since || guardado >= *since) return tablas;
  if (note) {
    for (const Periodo& p : note->anteriores) {
      if (p.Contiene(guardado)) return tablas;
    }
  }
  for (auto& [set, description] : Sets(carpeta, env)) {
    for (const Periodo& p : set.vigencia) {
      if (!p.Contiene(guardado)) continue;
      tablas.cuales = TablasDelHorario::Cuales::kConjunto;
      tablas.conjunto = std::move(set);
      return tablas;
    }
  }
  tablas.cuales = TablasDelHorario::Cuales::kNoGuardadas;
  return tablas;
}

std::string Deshecho::Anotacion() const {
  std::string que;
  if (conjunto.por_deshacer) {
    que = "deshecha la vuelta atrás del ";
  } else if (conjunto.numero == 1) {
    que = "deshecha la exportación del ";
  } else {
    que = "vuelta a las tablas de antes de la exportación del ";
  }
  return que + fecha + ": " + Counted(repuestas.size(), "tabla devuelta", "tablas devueltas") +
         ", " + Counted(quitadas.size(), "quitada", "quitadas");
}

std::string Deshecho::Texto() const {
  std::string texto;
  if (conjunto.por_deshacer) {
    texto = "Se ha deshecho la vuelta atrás del " + fecha + ".\n";
  } else if (conjunto.numero == 1) {
    texto = "Se ha deshecho la exportación del " + fecha + " (documento " + PathText(documento) +
            ").\n";
  } else {
    texto = "Se ha vuelto a las tablas de antes de la exportación del " + fecha + " (documento " +
            PathText(documento) + ").\n";
  }
  if (!conjunto.exportada.empty()) {
    texto += "Son las tablas de " + PathText(conjunto.documento) + ", exportado el " +
             conjunto.exportada + ".\n";
  }
  if (!repuestas.empty())
    texto += "Tablas devueltas a como estaban: " + Enumerated(repuestas) + ".\n";
  if (!quitadas.empty())
    texto += "Tablas quitadas, que no había entonces: " + Enumerated(quitadas) + ".\n";
  texto +=
      "Las tablas que había hasta ahora se han guardado como juego 1: deshacer de nuevo las "
      "vuelve a poner.\n";
  return texto;
}

}  // namespace puentia::tables
