/*
 * Measures the floors a transfer is weighed against. Each floor parses the document with libxml2's
 * SAX2 parser and no callbacks, then writes bytes that were read beforehand with LeerTablas or
 * LeerBytes, so reading the inputs stays out of the work. The order is always the same: parse
 * first, then write and flush each file, then flush the folder that holds them.
 */
#include "bench/suelo.h"

#include <libxml/parser.h>

#include <cstdint>
#include <cstring>

#include "base/base.h"
#include "base/env.h"
#include "tables/tables.h"

namespace puentia::bench {

namespace {

namespace fs = std::filesystem;

// Reads `documento` and runs libxml2's SAX2 parser over it with no handler at all: the least a
// reader of the document must do.
void AnalizarSinManejadores(const fs::path& documento) {
  const std::string bytes = LeerBytes(documento);
  xmlSAXHandler sax;
  // Zeroing leaves every callback null, so the parser calls nothing back; the SAX2 magic makes
  // libxml2 take the struct as a SAX2 handler as it is.
  std::memset(&sax, 0, sizeof sax);
  sax.initialized = XML_SAX2_MAGIC;
  // Any nonzero return, a document libxml2 could not parse, is thrown as a bad document.
  if (xmlSAXUserParseMemory(&sax, nullptr, bytes.data(), static_cast<int>(bytes.size())) != 0) {
    throw Error(ErrorKind::DocumentoMalo, "libxml2 no pudo leer " + PathText(documento));
  }
}

void EscribirDuradero(const fs::path& ruta, std::string_view bytes) {
  const Status s = WriteWholeFile(Env::Default(), ruta, OpenMode::kCreate, bytes, /*durable=*/true);
  if (!s.ok()) throw ErrorFrom("No se pudo escribir " + PathText(ruta), s);
}

void AsegurarCarpeta(const fs::path& carpeta) {
  if (const Status s = Env::Default().FlushFolder(carpeta); !s.ok()) {
    throw ErrorFrom("No se pudo guardar en el disco la carpeta " + PathText(carpeta), s);
  }
}

}  // namespace

std::string LeerBytes(const fs::path& ruta) {
  std::string bytes;
  // SIZE_MAX as the limit reads the file whatever its size.
  const Status s = ReadWholeFile(Env::Default(), ruta, SIZE_MAX, bytes);
  if (!s.ok()) throw ErrorFrom("No se pudo leer " + PathText(ruta), s);
  return bytes;
}

std::vector<Archivo> LeerTablas(const fs::path& carpeta, std::span<const tables::TableDef> tablas) {
  std::vector<Archivo> archivos;
  for (const tables::TableDef& tabla : tablas) {
    const fs::path ruta = tables::TableFile(puentia::Env::Default(), carpeta, tabla.name);
    // Only the file name is kept, so SueloExportar writes each table under that same name inside
    // its own destination folder.
    archivos.push_back({ruta.filename().string(), LeerBytes(ruta)});
  }
  return archivos;
}

void SueloExportar(const fs::path& documento, const std::vector<Archivo>& tablas,
                   const fs::path& destino) {
  AnalizarSinManejadores(documento);
  for (const auto& archivo : tablas) EscribirDuradero(destino / archivo.nombre, archivo.bytes);
  // Flushing the folder after its files makes their new entries last on disk, not only their
  // contents.
  AsegurarCarpeta(destino);
}

void SueloImportar(const fs::path& documento, std::string_view resultado, const fs::path& destino) {
  AnalizarSinManejadores(documento);
  EscribirDuradero(destino, resultado);
  // Here the destination is a file, so its parent folder is the one flushed.
  AsegurarCarpeta(destino.parent_path());
}

}  // namespace puentia::bench
