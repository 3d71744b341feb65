// The floors the transfers are measured against: the least work any program doing the same job
// must do, with libxml2 and plain system calls.
#pragma once

#include <filesystem>
#include <span>
#include <string>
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

// Inbound floor: parses `documento` with xmlReadFile(XML_PARSE_NONET), writes `tablas` with plain
// write() into `destino`, frees the tree. Throws puentia::Error on failure.
void SueloEntrada(const std::filesystem::path& documento, const std::vector<Archivo>& tablas,
                  const std::filesystem::path& destino);

// Outbound floor: reads the eight tables of `carpeta` into memory, parses `resultado` the same way
// and saves it with xmlSaveFile into `destino`. Throws puentia::Error on failure.
void SueloSalida(const std::filesystem::path& carpeta, const std::filesystem::path& resultado,
                 const std::filesystem::path& destino);

}  // namespace puentia::bench
