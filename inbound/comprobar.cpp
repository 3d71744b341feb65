// A dry run of the inbound command: the six steps into a throwaway folder, then what the new
// tables would change against the working folder's.
#include <algorithm>
#include <cstddef>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/base.h"
#include "base/env.h"
#include "inbound/inbound.h"
#include "inbound/lectura.h"
#include "tables/tables.h"

namespace puentia::inbound {

namespace fs = std::filesystem;

namespace {

// A table's records and the values of one field, in table order; nothing when there is no table.
struct Contenido {
  std::size_t registros = 0;
  std::vector<std::string> codigos;
};

std::optional<Contenido> Leer(const fs::path& carpeta, const tables::TableDef& tabla,
                              const tables::FieldDef* campo, Env& env) {
  const fs::path archivo = tables::TableFile(env, carpeta, tabla.name);
  EntryType tipo = EntryType::kMissing;
  if (const Status s = env.TypeOf(archivo, Links::kFollow, tipo); !s.ok()) {
    throw ErrorFrom("No se pudo consultar la tabla " + PathText(archivo), s);
  }
  if (tipo == EntryType::kMissing) return std::nullopt;
  tables::Table t = tables::Table::Open(archivo, tables::Access::Shared, env);
  Contenido contenido;
  contenido.registros = t.RecordCount();
  if (campo != nullptr) {
    for (t.First(); !t.Eof(); t.Next()) contenido.codigos.push_back(t.AsString(*campo));
  }
  return contenido;
}

// The codes of `de` that `en` lacks, each once, in the order of `de`.
std::vector<std::string> Faltan(const std::vector<std::string>& de,
                                const std::vector<std::string>& en) {
  const std::unordered_set<std::string> estan(en.begin(), en.end());
  std::unordered_set<std::string> vistos;
  std::vector<std::string> faltan;
  for (const std::string& codigo : de) {
    if (!estan.contains(codigo) && vistos.insert(codigo).second) faltan.push_back(codigo);
  }
  return faltan;
}

std::string Lista(const std::vector<std::string>& codigos) {
  std::string texto;
  for (const std::string& codigo : codigos) texto += (texto.empty() ? "" : ", ") + Quoted(codigo);
  return texto;
}

}  // namespace

Comprobacion Comprobar(const fs::path& documento, const fs::path& carpeta, Env& env,
                       const AlAvanzar& al_avanzar) {
  // Tables halfway between two runs are nobody's state: say so rather than compare with them.
  if (const auto pendiente = tables::InterruptedReplacement(carpeta, env)) {
    throw Error(ErrorKind::Incoherente, *pendiente + " No se ha comprobado el documento.");
  }
  // The new tables are made in memory: a dry run writes nothing anywhere, and a dry run that
  // dies leaves nothing behind.
  MemEnv memoria(env);
  const fs::path prueba = memoria.TemporaryFolder() / "comprobar";
  memoria.AddFolder(prueba);
  Comprobacion comprobacion;
  try {
    Avisador(al_avanzar).Paso(kLeyendoElDocumento, 0);
    comprobacion.resumen = ExportarListas(xmldoc::Lists::Read(documento, kSeleccionesLeidas, env),
                                          prueba, memoria, al_avanzar);
    CompararCodigos(prueba, memoria, carpeta, env, comprobacion.resumen);
  } catch (const std::bad_alloc&) {
    throw Error(ErrorKind::Sistema,
                SinMemoria("comprobar el documento", true) + ". No se ha cambiado nada");
  }

  // Teachers, groups and subjects, by the codes the timetabler knows them by.
  const struct {
    const char* que;
    const tables::TableDef& tabla;
    const tables::FieldDef& campo;
  } por_codigo[] = {
      {"Profesores (PROFT.ABREV)", tables::PROFT::kTabla, tables::PROFT::ABREV},
      {"Grupos (GRUPOST.ABREV)", tables::GRUPOST::kTabla, tables::GRUPOST::ABREV},
      {"Materias (ASIGNOMT.COD)", tables::ASIGNOMT::kTabla, tables::ASIGNOMT::COD},
  };
  // Each table read once from each folder, with its codes when they are asked for.
  std::map<std::string_view, std::pair<std::optional<Contenido>, std::optional<Contenido>>> leidos;
  for (const tables::TableDef& tabla : tables::kTablasExportadas) {
    const tables::FieldDef* campo = nullptr;
    for (const auto& c : por_codigo) {
      if (c.tabla.name == tabla.name) campo = &c.campo;
    }
    auto& [ahora, despues] = leidos[tabla.name];
    ahora = Leer(carpeta, tabla, campo, env);
    despues = Leer(prueba, tabla, campo, memoria);
    comprobacion.tablas.push_back({std::string(tabla.name),
                                   ahora ? std::optional(ahora->registros) : std::nullopt,
                                   despues ? despues->registros : 0});
  }
  for (const auto& c : por_codigo) {
    const auto& [ahora, despues] = leidos.at(c.tabla.name);
    const std::vector<std::string> nada;
    const auto& antes = ahora ? ahora->codigos : nada;
    const auto& luego = despues ? despues->codigos : nada;
    comprobacion.codigos.push_back({c.que, std::string(c.tabla.name), std::string(c.campo.name),
                                    Faltan(luego, antes), Faltan(antes, luego)});
  }
  return comprobacion;
}

std::string Comprobacion::Texto() const {
  std::string texto = resumen.Texto(/*simulado=*/true);
  texto += "Registros por tabla, ahora y después de exportar:\n";
  for (const Tabla& tabla : tablas) {
    std::string linea = "  " + tabla.nombre;
    linea.resize(std::max<std::size_t>(linea.size() + 1, 14), ' ');
    linea += (tabla.ahora ? std::to_string(*tabla.ahora) : std::string("(no hay tabla)")) + " -> " +
             std::to_string(tabla.despues);
    texto += linea + "\n";
  }
  for (const Codigos& c : codigos) {
    if (c.aparecen.empty() && c.desaparecen.empty()) {
      texto += c.que + ": sin cambios.\n";
      continue;
    }
    texto += c.que + ":\n";
    if (!c.aparecen.empty()) {
      texto +=
          "  aparecerían " + std::to_string(c.aparecen.size()) + ": " + Lista(c.aparecen) + "\n";
    }
    if (!c.desaparecen.empty()) {
      texto += "  desaparecerían " + std::to_string(c.desaparecen.size()) + ": " +
               Lista(c.desaparecen) + "\n";
    }
  }
  return texto;
}

}  // namespace puentia::inbound
