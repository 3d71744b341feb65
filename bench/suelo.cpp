#include "bench/suelo.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <memory>

#include "base/base.h"
#include "base/env.h"
#include "tables/tables.h"

namespace puentia::bench {

namespace {

namespace fs = std::filesystem;

std::string LeerBytes(const fs::path& ruta) {
  std::string bytes;
  const Status s = ReadWholeFile(Env::Default(), ruta, SIZE_MAX, bytes);
  if (!s.ok()) throw ErrorFrom("No se pudo leer " + PathText(ruta), s);
  return bytes;
}

// Without waiting for the disk: the floor is what any program must do at least.
void EscribirBytes(const fs::path& ruta, std::string_view bytes) {
  const Status s =
      WriteWholeFile(Env::Default(), ruta, OpenMode::kCreate, bytes, /*durable=*/false);
  if (!s.ok()) throw ErrorFrom("No se pudo escribir " + PathText(ruta), s);
}

using Arbol = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

Arbol Analizar(const fs::path& documento) {
  Arbol arbol(xmlReadFile(documento.c_str(), nullptr, XML_PARSE_NONET), &xmlFreeDoc);
  if (!arbol) throw Error(ErrorKind::DocumentoMalo, "libxml2 no pudo leer " + PathText(documento));
  return arbol;
}

}  // namespace

std::vector<Archivo> LeerTablas(const fs::path& carpeta, std::span<const tables::TableDef> tablas) {
  std::vector<Archivo> archivos;
  for (const tables::TableDef& tabla : tablas) {
    const fs::path ruta = tables::TableFile(puentia::Env::Default(), carpeta, tabla.name);
    archivos.push_back({ruta.filename().string(), LeerBytes(ruta)});
  }
  return archivos;
}

void SueloEntrada(const fs::path& documento, const std::vector<Archivo>& tablas,
                  const fs::path& destino) {
  const Arbol arbol = Analizar(documento);
  for (const auto& archivo : tablas) EscribirBytes(destino / archivo.nombre, archivo.bytes);
}

void SueloSalida(const fs::path& carpeta, const fs::path& resultado, const fs::path& destino) {
  const auto tablas = LeerTablas(carpeta, tables::kTablasDeTrabajo);
  const Arbol arbol = Analizar(resultado);
  if (xmlSaveFile(destino.c_str(), arbol.get()) < 0) {
    throw Error(ErrorKind::Sistema, "libxml2 no pudo guardar " + PathText(destino));
  }
}

}  // namespace puentia::bench
