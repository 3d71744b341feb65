// The floors the transfers are measured against: the least work any program doing the same job
// must do, with libxml2 and plain system calls.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tables/tables.h"

namespace puentia::bench {

struct Archivo {
  std::string nombre;  // file name, without folder
  std::string bytes;
};

// The bytes of the .DBF files of `tablas` in `carpeta` (names matched as the working folder
// does). Throws puentia::Error when one cannot be read.
std::vector<Archivo> LeerTablas(const std::filesystem::path& carpeta,
                                std::span<const tables::TableDef> tablas);

// The bytes of the file `ruta`. Throws puentia::Error when it cannot be read.
std::string LeerBytes(const std::filesystem::path& ruta);

// The floor of exportar, less the start of its process: libxml2's SAX2 parse of `documento` with
// empty handlers, then one durable write of `tablas` into `destino` (each file written and
// flushed, then the folder flushed). Throws puentia::Error on failure.
void SueloExportar(const std::filesystem::path& documento, const std::vector<Archivo>& tablas,
                   const std::filesystem::path& destino);

// The floor of importar: libxml2's SAX2 parse of `documento` with empty handlers, then one durable
// write of `resultado`, the result's bytes, as the file `destino` (written, flushed, its folder
// flushed). Throws puentia::Error on failure.
void SueloImportar(const std::filesystem::path& documento, std::string_view resultado,
                   const std::filesystem::path& destino);

}  // namespace puentia::bench
