// The kept sets of a working folder, and undoing the runs that made them.
#include "tables/deshacer.h"

#include <algorithm>
#include <string>
#include <utility>

#include "tables/carpeta.h"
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

// The kept sets with their descriptions, newest first; those with a damaged description are
// left out.
std::vector<std::pair<Conjunto, conjunto::Descripcion>> Sets(const fs::path& carpeta, Env& env) {
  std::vector<std::string> names;
  if (Status s = env.List(carpeta, names); !s.ok()) {
    throw ErrorFrom("No se pudo leer la carpeta de trabajo " + PathText(carpeta), s);
  }
  std::vector<std::pair<std::size_t, std::string>> numbered;
  for (const std::string& name : names) {
    if (const auto n = conjunto::Numero(name)) numbered.emplace_back(*n, name);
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
      throw ErrorFrom("No se pudo leer la descripción del juego de tablas guardado " +
                          PathText(folder),
                      s);
    }
    if (!description) continue;
    Conjunto set;
    set.numero = sets.size() + 1;
    set.carpeta = folder;
    set.fecha = description->fecha;
    set.documento = PathOfName(description->documento);
    for (const auto& t : description->tablas) set.tablas.push_back({t.nombre, t.habia, t.registros});
    sets.emplace_back(std::move(set), std::move(*description));
  }
  return sets;
}

}  // namespace

std::string Conjunto::Linea() const {
  std::string linea = std::to_string(numero) + ". " + fecha + ", " + PathText(documento) + ":";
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
  RequireWorkingFolder(env, carpeta);
  RecoverWorkingFolder(carpeta, env);
  std::vector<Conjunto> conjuntos;
  for (auto& [set, description] : Sets(carpeta, env)) conjuntos.push_back(std::move(set));
  return conjuntos;
}

std::optional<Deshecho> Deshacer(const fs::path& carpeta, Env& env, std::size_t numero) {
  RequireWorkingFolder(env, carpeta);
  // A replacement a dead run left half done is put right before anything is looked at.
  RecoverWorkingFolder(carpeta, env);
  auto sets = Sets(carpeta, env);
  if (numero == 0 || numero > sets.size()) return std::nullopt;
  const auto& [set, description] = sets[numero - 1];

  Deshecho deshecho;
  deshecho.fecha = set.fecha;
  deshecho.documento = set.documento;
  deshecho.quedan = sets.size() - 1;
  Staging staging(carpeta, env);
  for (const auto& t : description.tablas) {
    const std::string table = TableName(t.nombre);
    if (t.habia) {
      const fs::path old = set.carpeta / PathOfName(std::string(kPrefijoApartada) + t.nombre);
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
  // The set is used up by the same step that puts its tables back.
  staging.Consume(set.carpeta);
  staging.Commit();
  return deshecho;
}

std::string Deshecho::Texto() const {
  std::string texto =
      "Se ha deshecho la exportación del " + fecha + " (documento " + PathText(documento) + ").\n";
  if (!repuestas.empty())
    texto += "Tablas devueltas a como estaban antes: " + Enumerated(repuestas) + ".\n";
  if (!quitadas.empty())
    texto += "Tablas quitadas, que no había antes: " + Enumerated(quitadas) + ".\n";
  texto += quedan == 0 ? std::string("No quedan más exportaciones que deshacer.\n")
           : quedan == 1
               ? std::string("Queda 1 exportación anterior que se puede deshacer.\n")
               : "Quedan " + std::to_string(quedan) +
                     " exportaciones anteriores que se pueden deshacer.\n";
  return texto;
}

}  // namespace puentia::tables
